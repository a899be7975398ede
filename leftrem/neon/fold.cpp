#include "leftrem/neon/fold.hpp"

#include <arm_neon.h>

#include "common/neon/digits.hpp"

namespace leftrem {

using remtools::parse_eights;
using remtools::parse_four_quads;

void parse_sixteen_digit_groups_neon(const char* p, std::size_t groups,
                                     std::uint64_t* out) noexcept {
  std::size_t g = 0;
  for (; g + 4 <= groups; g += 4, p += 64) {
    // (high eight digits, low eight digits) of groups 0 and 1, then of 2 and 3.
    const uint32x4_t e01 = parse_eights(parse_four_quads(p), parse_four_quads(p + 16));
    const uint32x4_t e23 = parse_eights(parse_four_quads(p + 32), parse_four_quads(p + 48));
    const uint32x4_t high = vuzp1q_u32(e01, e23);
    const uint32x4_t low = vuzp2q_u32(e01, e23);
    vst1q_u64(out + g, vaddw_u32(vmull_n_u32(vget_low_u32(high), 100000000), vget_low_u32(low)));
    vst1q_u64(out + g + 2, vaddw_high_u32(vmull_high_n_u32(high, 100000000), low));
  }
  for (; g < groups; ++g, p += 16) {
    const uint32x4_t e = parse_eights(parse_four_quads(p), vdupq_n_u32(0));
    out[g] = static_cast<std::uint64_t>(vgetq_lane_u32(e, 0)) * 100000000 + vgetq_lane_u32(e, 1);
  }
}

}  // namespace leftrem
