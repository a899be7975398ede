// Advanced SIMD digit parsing shared by the programs' kernels: 64 digits at a time, each stage
// splitting neighbours apart (unzip) and joining them into values twice as wide.
#pragma once

#include <arm_neon.h>

#include <cstdint>

namespace remtools {

// The sixteen two-digit values of the 32 digits at p, in order. Precondition: all 32 bytes are
// '0' ... '9'. The multiply-add runs on the digits' codes and wraps modulo 256 on purpose: for
// codes c0 and c1, 10 c0 + c1 is the pair's value plus 528, and 528 = 16 mod 256, so the wrapped
// sum, at most 99 + 16, is the value plus 16.
inline uint8x16_t parse_pairs(const char* p) noexcept {
  const uint8x16_t a = vld1q_u8(reinterpret_cast<const std::uint8_t*>(p));
  const uint8x16_t b = vld1q_u8(reinterpret_cast<const std::uint8_t*>(p + 16));
  const uint8x16_t pairs = vmlaq_u8(vuzp2q_u8(a, b), vuzp1q_u8(a, b), vdupq_n_u8(10));
  return vsubq_u8(pairs, vdupq_n_u8(16));
}

// The sixteen four-digit values of the 64 digits at p, in order, eight in each half.
inline uint16x8x2_t parse_quads(const char* p) noexcept {
  const uint8x16_t a = parse_pairs(p);
  const uint8x16_t b = parse_pairs(p + 32);
  const uint8x16_t high = vuzp1q_u8(a, b);
  const uint8x16_t low = vuzp2q_u8(a, b);
  const uint8x16_t hundred = vdupq_n_u8(100);
  return {{vaddw_u8(vmull_u8(vget_low_u8(high), vget_low_u8(hundred)), vget_low_u8(low)),
           vaddw_high_u8(vmull_high_u8(high, hundred), low)}};
}

// The eight eight-digit values of the 64 digits at p, in order, four in each half; each is
// below 10^8.
inline uint32x4x2_t parse_eights(const char* p) noexcept {
  const uint16x8x2_t q = parse_quads(p);
  const uint16x8_t high = vuzp1q_u16(q.val[0], q.val[1]);
  const uint16x8_t low = vuzp2q_u16(q.val[0], q.val[1]);
  return {{vaddw_u16(vmull_n_u16(vget_low_u16(high), 10000), vget_low_u16(low)),
           vaddw_high_u16(vmull_high_n_u16(high, 10000), low)}};
}

// The eight eight-byte values of the 64 bytes of value 0 ... 79 (codes '0' ... 127) at p, in
// order, four in each half: each the sum of its v_i 10^(7 - i), at most 79 * 11111111 < 2^30.
// Each stage widens: pairs 10 v0 + v1 <= 869 in 16 bits, fours 100 p0 + p1 <= 87769 and eights
// 10^4 f0 + f1 in 32. For other bytes (v wraps to 80 ... 255) an eight is below 2^32: values of
// no meaning.
inline uint32x4x2_t parse_value_eights(const char* p) noexcept {
  const uint8x16_t zero = vdupq_n_u8('0');
  const uint8x8_t ten = vdup_n_u8(10);
  uint16x8_t pairs[4];
  for (int i = 0; i < 2; ++i) {
    const auto* q = reinterpret_cast<const std::uint8_t*>(p + 32 * i);
    const uint8x16_t a = vsubq_u8(vld1q_u8(q), zero);
    const uint8x16_t b = vsubq_u8(vld1q_u8(q + 16), zero);
    const uint8x16_t high = vuzp1q_u8(a, b);
    const uint8x16_t low = vuzp2q_u8(a, b);
    pairs[2 * i] = vmlal_u8(vmovl_u8(vget_low_u8(low)), vget_low_u8(high), ten);
    pairs[2 * i + 1] = vmlal_high_u8(vmovl_high_u8(low), high, vdupq_n_u8(10));
  }
  uint32x4_t fours[4];
  for (int i = 0; i < 2; ++i) {
    const uint16x8_t high = vuzp1q_u16(pairs[2 * i], pairs[2 * i + 1]);
    const uint16x8_t low = vuzp2q_u16(pairs[2 * i], pairs[2 * i + 1]);
    fours[2 * i] = vmlal_n_u16(vmovl_u16(vget_low_u16(low)), vget_low_u16(high), 100);
    fours[2 * i + 1] = vmlal_high_n_u16(vmovl_high_u16(low), high, 100);
  }
  return {{vmlaq_n_u32(vuzp2q_u32(fours[0], fours[1]), vuzp1q_u32(fours[0], fours[1]), 10000),
           vmlaq_n_u32(vuzp2q_u32(fours[2], fours[3]), vuzp1q_u32(fours[2], fours[3]), 10000)}};
}

}  // namespace remtools
