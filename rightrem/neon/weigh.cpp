#include "rightrem/neon/weigh.hpp"

#include <arm_neon.h>

#include "common/neon/digits.hpp"

namespace rightrem {
namespace {

// The low halves of weights w[0 ... 3]; the high halves are zero.
inline uint32x4_t narrow_weights(const std::uint64_t* w) noexcept {
  return vmovn_high_u64(vmovn_u64(vld1q_u64(w)), vld1q_u64(w + 2));
}

}  // namespace

std::uint64_t weigh_block_neon(const char* p, const std::uint64_t* weights) noexcept {
  uint64x2_t a0 = vdupq_n_u64(0);
  uint64x2_t a1 = vdupq_n_u64(0);
  uint64x2_t a2 = vdupq_n_u64(0);
  uint64x2_t a3 = vdupq_n_u64(0);
  for (int i = 0; i < 64; i += 8, p += 64) {
    const uint32x4x2_t v = remtools::parse_eights(p);  // chunks i ... i + 7
    const uint32x4_t w0 = narrow_weights(weights + i);
    const uint32x4_t w1 = narrow_weights(weights + i + 4);
    a0 = vmlal_u32(a0, vget_low_u32(v.val[0]), vget_low_u32(w0));
    a1 = vmlal_high_u32(a1, v.val[0], w0);
    a2 = vmlal_u32(a2, vget_low_u32(v.val[1]), vget_low_u32(w1));
    a3 = vmlal_high_u32(a3, v.val[1], w1);
  }
  return vaddvq_u64(vaddq_u64(vaddq_u64(a0, a1), vaddq_u64(a2, a3)));
}

}  // namespace rightrem
