#include "leftrem/neon/fold.hpp"

#include <arm_neon.h>

#include "common/eight_digits.hpp"
#include "common/neon/digits.hpp"

namespace leftrem {

void parse_sixteen_digit_groups_neon(const char* p, std::size_t groups,
                                     std::uint64_t* out) noexcept {
  std::size_t g = 0;
  for (; g + 4 <= groups; g += 4, p += 64) {
    const uint32x4x2_t e = remtools::parse_eights(p);
    const uint32x4_t high = vuzp1q_u32(e.val[0], e.val[1]);  // of groups 0 ... 3
    const uint32x4_t low = vuzp2q_u32(e.val[0], e.val[1]);
    vst1q_u64(out + g, vaddw_u32(vmull_n_u32(vget_low_u32(high), 100000000), vget_low_u32(low)));
    vst1q_u64(out + g + 2, vaddw_high_u32(vmull_high_n_u32(high, 100000000), low));
  }
  for (; g < groups; ++g, p += 16) {  // fewer than four groups: eight digits at a time
    const std::uint64_t high = remtools::parse_eight_digits_unrolled(remtools::load_eight_bytes(p));
    out[g] =
        high * 100000000 + remtools::parse_eight_digits_unrolled(remtools::load_eight_bytes(p + 8));
  }
}

}  // namespace leftrem
