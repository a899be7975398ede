#include "rightrem/neon/weigh.hpp"

#include <arm_neon.h>

#include "common/neon/digits.hpp"

namespace rightrem {

std::uint64_t weigh_block_neon(const char* p, const std::uint64_t* weights) noexcept {
  uint64x2_t a0 = vdupq_n_u64(0);
  uint64x2_t a1 = vdupq_n_u64(0);
  for (int i = 0; i < 64; i += 4, p += 32) {
    // The values of chunks i ... i + 3 and their weights, each in a 32-bit lane.
    const uint32x4_t v =
        remtools::parse_eights(remtools::parse_four_quads(p), remtools::parse_four_quads(p + 16));
    const uint32x4_t w =
        vmovn_high_u64(vmovn_u64(vld1q_u64(weights + i)), vld1q_u64(weights + i + 2));
    a0 = vmlal_u32(a0, vget_low_u32(v), vget_low_u32(w));
    a1 = vmlal_high_u32(a1, v, w);
  }
  return vaddvq_u64(vaddq_u64(a0, a1));
}

}  // namespace rightrem
