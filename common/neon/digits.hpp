// Advanced SIMD digit parsing shared by the programs' kernels.
#pragma once

#include <arm_neon.h>

#include <cstdint>

namespace remtools {

// The four four-digit values of the sixteen digits at p, the most significant in lane 0.
// Precondition: the sixteen bytes are '0' ... '9'. Each stage multiplies the first of two
// neighbours by its weight and adds the pair into a lane twice as wide: 99 fits a byte, 9999 a
// 16-bit lane.
inline uint32x4_t parse_four_quads(const char* p) noexcept {
  static constexpr std::uint8_t tens[16] = {10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1};
  static constexpr std::uint16_t hundreds[8] = {100, 1, 100, 1, 100, 1, 100, 1};
  const uint8x16_t x =
      vsubq_u8(vld1q_u8(reinterpret_cast<const std::uint8_t*>(p)), vdupq_n_u8('0'));
  const uint16x8_t pairs = vpaddlq_u8(vmulq_u8(x, vld1q_u8(tens)));
  return vpaddlq_u16(vmulq_u16(pairs, vld1q_u16(hundreds)));
}

// The eight-digit values from the four-digit ones of sixteen digits at a and sixteen at b:
// (first of a, second of a, first of b, second of b). Each is below 10^8.
inline uint32x4_t parse_eights(uint32x4_t a, uint32x4_t b) noexcept {
  return vmlaq_n_u32(vuzp2q_u32(a, b), vuzp1q_u32(a, b), 10000);
}

}  // namespace remtools
