#include "rightrem/neon/weigh.hpp"

#include <arm_neon.h>

#include "common/neon/digits.hpp"

namespace rightrem {
namespace {

// The low halves of weights w[0 ... 3]; the high halves are zero.
inline uint32x4_t narrow_weights(const std::uint64_t* w) noexcept {
  return vmovn_high_u64(vmovn_u64(vld1q_u64(w)), vld1q_u64(w + 2));
}

// The sum of the 64 bytes at p weighed by w[0 ... 7] into a[0 ... 3].
inline void weigh_eight_chunks(const char* p, const std::uint64_t* w, uint64x2_t* a) noexcept {
  const uint32x4x2_t v = remtools::parse_eights(p);
  const uint32x4_t w0 = narrow_weights(w);
  const uint32x4_t w1 = narrow_weights(w + 4);
  a[0] = vmlal_u32(a[0], vget_low_u32(v.val[0]), vget_low_u32(w0));
  a[1] = vmlal_high_u32(a[1], v.val[0], w0);
  a[2] = vmlal_u32(a[2], vget_low_u32(v.val[1]), vget_low_u32(w1));
  a[3] = vmlal_high_u32(a[3], v.val[1], w1);
}

// The same for bytes of value 0 ... 79: each value below 2^30, each product below 2^61, each
// lane of a[] the sum of eight of them over a block.
inline void weigh_eight_value_chunks(const char* p, const std::uint64_t* w,
                                     uint64x2_t* a) noexcept {
  const uint32x4x2_t v = remtools::parse_value_eights(p);
  const uint32x4_t w0 = narrow_weights(w);
  const uint32x4_t w1 = narrow_weights(w + 4);
  a[0] = vmlal_u32(a[0], vget_low_u32(v.val[0]), vget_low_u32(w0));
  a[1] = vmlal_high_u32(a[1], v.val[0], w0);
  a[2] = vmlal_u32(a[2], vget_low_u32(v.val[1]), vget_low_u32(w1));
  a[3] = vmlal_high_u32(a[3], v.val[1], w1);
}

}  // namespace

std::uint64_t weigh_block_neon(const char* p, const std::uint64_t* weights) noexcept {
  uint64x2_t a[4] = {vdupq_n_u64(0), vdupq_n_u64(0), vdupq_n_u64(0), vdupq_n_u64(0)};
  for (int i = 0; i < 64; i += 8, p += 64)
    weigh_eight_chunks(p, weights + i, a);
  return vaddvq_u64(vaddq_u64(vaddq_u64(a[0], a[1]), vaddq_u64(a[2], a[3])));
}

std::uint64_t weigh_block_checked_neon(const char* p, const std::uint64_t* weights,
                                       bool& others) noexcept {
  uint64x2_t a[4] = {vdupq_n_u64(0), vdupq_n_u64(0), vdupq_n_u64(0), vdupq_n_u64(0)};
  const uint8x16_t zero = vdupq_n_u8('0');
  uint8x16_t largest = vdupq_n_u8(0);  // of the bytes less '0', wrapping: digits are 0 ... 9
  for (int i = 0; i < 64; i += 8, p += 64) {
    for (int j = 0; j < 4; ++j) {
      const uint8x16_t x = vld1q_u8(reinterpret_cast<const std::uint8_t*>(p + 16 * j));
      largest = vmaxq_u8(largest, vsubq_u8(x, zero));
    }
    weigh_eight_chunks(p, weights + i, a);  // for other bytes a value of no meaning; wraps
  }
  if (vmaxvq_u8(largest) > 9) others = true;
  return vaddvq_u64(vaddq_u64(vaddq_u64(a[0], a[1]), vaddq_u64(a[2], a[3])));
}

wide_sum weigh_value_block_checked_neon(const char* p, const std::uint64_t* weights,
                                        bool& others) noexcept {
  uint64x2_t a[4] = {vdupq_n_u64(0), vdupq_n_u64(0), vdupq_n_u64(0), vdupq_n_u64(0)};
  const uint8x16_t zero = vdupq_n_u8('0');
  uint8x16_t largest = vdupq_n_u8(0);  // of the bytes less '0', wrapping: 0 ... 79 fit
  for (int i = 0; i < 64; i += 8, p += 64) {
    for (int j = 0; j < 4; ++j) {
      const uint8x16_t x = vld1q_u8(reinterpret_cast<const std::uint8_t*>(p + 16 * j));
      largest = vmaxq_u8(largest, vsubq_u8(x, zero));
    }
    weigh_eight_value_chunks(p, weights + i, a);
  }
  if (vmaxvq_u8(largest) > 79) others = true;
  uint64x2_t high = vdupq_n_u64(0);
  uint64x2_t low = vdupq_n_u64(0);
  for (const uint64x2_t s : a) {
    high = vsraq_n_u64(high, s, 32);
    low = vaddq_u64(low, vandq_u64(s, vdupq_n_u64(0xffffffff)));
  }
  return {vaddvq_u64(high), vaddvq_u64(low)};
}

}  // namespace rightrem
