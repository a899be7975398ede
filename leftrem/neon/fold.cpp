#include "leftrem/neon/fold.hpp"

#include <arm_neon.h>

#include "common/arith/eight_digits.hpp"
#include "common/bytes/neon/digits.hpp"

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

namespace {

// One Horner step of two chains in doubles: a = a * base + g, congruent mod m, exactly.
//
// Invariant: a is an integer with |a| < 2^31. With base < m <= 2^31, the product P = a * base
// has |P| < 2^62; h = P rounded is within 2^9 of it, and e = h - a * base = h - P exactly (a
// fused multiply-subtract). base_over_m is within 2^-54 of base / m < 1, so t = a * base_over_m,
// rounded, is within 2^-21 of P / m, and q = t rounded to an integer is within 1/2 + 2^-21 of
// P / m. Then h - q m is an integer below 2^31 in magnitude, which the fused multiply-subtract
// gives exactly, and (h - q m) - (e - g) = P - q m + g is exact, |P - q m| <= m / 2 + m 2^-21 <=
// 2^30 + 2^10. A group of eight bytes of value 0 ... 79 adds at most 79 * 11111111 <
// 2^31 - 2^30 - 2^10, so the new a keeps |a| < 2^31. Every addition is of integers below 2^53.
inline float64x2_t step(float64x2_t a, float64x2_t g, const chain_step& s) noexcept {
  const float64x2_t h = vmulq_n_f64(a, s.base);
  const float64x2_t e = vfmsq_n_f64(h, a, s.base);  // h - a * base exactly: the rounding error
  const float64x2_t q = vrndnq_f64(vmulq_n_f64(a, s.base_over_m));
  return vsubq_f64(vfmsq_n_f64(h, q, s.m), vsubq_f64(e, g));
}

inline float64x2_t widen_low(uint32x4_t v) noexcept {
  return vcvtq_f64_u64(vmovl_u32(vget_low_u32(v)));
}

inline float64x2_t widen_high(uint32x4_t v) noexcept {
  return vcvtq_f64_u64(vmovl_high_u32(v));
}

// A fold_*_blocks_checked_neon of fold.hpp for the groups of eight that parse gives, groups
// 0 ... 3 of each 64 bytes, then 4 ... 7: true when every byte less '0', wrapping, is at most
// bound, for which parse must keep each group within the bound of step.
template <uint32x4x2_t (*parse)(const char*), int bound>
inline bool fold_blocks_checked(const char* p, std::size_t blocks, const chain_step& s,
                                std::int32_t* chains) noexcept {
  float64x2_t acc[16];
  for (float64x2_t& a : acc)
    a = vdupq_n_f64(0);
  const uint8x16_t zero = vdupq_n_u8('0');
  uint8x16_t largest = vdupq_n_u8(0);  // of the bytes less '0', wrapping
  for (std::size_t k = 0; k < blocks; ++k, p += block_digits) {
    for (int i = 0; i < 4; ++i) {
      const char* at = p + 64 * i;
      for (int j = 0; j < 4; ++j) {
        const uint8x16_t x = vld1q_u8(reinterpret_cast<const std::uint8_t*>(at + 16 * j));
        largest = vmaxq_u8(largest, vsubq_u8(x, zero));
      }
      const uint32x4x2_t e = parse(at);
      acc[4 * i] = step(acc[4 * i], widen_low(e.val[0]), s);
      acc[4 * i + 1] = step(acc[4 * i + 1], widen_high(e.val[0]), s);
      acc[4 * i + 2] = step(acc[4 * i + 2], widen_low(e.val[1]), s);
      acc[4 * i + 3] = step(acc[4 * i + 3], widen_high(e.val[1]), s);
    }
  }
  for (int v = 0; v < 16; ++v) {
    const int64x2_t c = vcvtnq_s64_f64(acc[v]);  // integers in (-2^31, 2^31)
    chains[2 * v] = static_cast<std::int32_t>(vgetq_lane_s64(c, 0));
    chains[2 * v + 1] = static_cast<std::int32_t>(vgetq_lane_s64(c, 1));
  }
  return vmaxvq_u8(largest) <= bound;
}

}  // namespace

bool fold_digit_blocks_checked_neon(const char* p, std::size_t blocks, const chain_step& s,
                                    std::int32_t* chains) noexcept {
  // Digits less '0' are 0 ... 9; for other bytes parse_eights gives values below 2^28.
  return fold_blocks_checked<remtools::parse_eights, 9>(p, blocks, s, chains);
}

bool fold_value_blocks_checked_neon(const char* p, std::size_t blocks, const chain_step& s,
                                    std::int32_t* chains) noexcept {
  // The bytes '0' ... 127 less '0' are 0 ... 79.
  return fold_blocks_checked<remtools::parse_value_eights, 79>(p, blocks, s, chains);
}

}  // namespace leftrem
