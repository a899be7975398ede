#include "rightrem/neon/weigh.hpp"

#include <arm_neon.h>

#include "common/bytes/neon/digits.hpp"

namespace rightrem {
namespace {

// The low halves of weights w[0 ... 3]; the high halves are zero.
inline uint32x4_t narrow_weights(const std::uint64_t* w) noexcept {
  return vmovn_high_u64(vmovn_u64(vld1q_u64(w)), vld1q_u64(w + 2));
}

// The sum of the 64 bytes at p, in the groups of eight that parse gives, weighed by w[0 ... 7]
// into a[0 ... 3]. For bytes of value 0 ... 79 each value is below 2^30, each product below
// 2^61, each lane of a[] the sum of eight of them over a block.
template <uint32x4x2_t (*parse)(const char*)>
inline void weigh_eight_chunks(const char* p, const std::uint64_t* w, uint64x2_t* a) noexcept {
  const uint32x4x2_t v = parse(p);
  const uint32x4_t w0 = narrow_weights(w);
  const uint32x4_t w1 = narrow_weights(w + 4);
  a[0] = vmlal_u32(a[0], vget_low_u32(v.val[0]), vget_low_u32(w0));
  a[1] = vmlal_high_u32(a[1], v.val[0], w0);
  a[2] = vmlal_u32(a[2], vget_low_u32(v.val[1]), vget_low_u32(w1));
  a[3] = vmlal_high_u32(a[3], v.val[1], w1);
}

// The sum of the lanes of a[0 ... 3], modulo 2^64.
inline std::uint64_t sum_wrapping(const uint64x2_t* a) noexcept {
  return vaddvq_u64(vaddq_u64(vaddq_u64(a[0], a[1]), vaddq_u64(a[2], a[3])));
}

// The sum of the lanes of a[0 ... 3] exactly, each lane below 2^64.
inline wide_sum sum_wide(const uint64x2_t* a) noexcept {
  uint64x2_t high = vdupq_n_u64(0);
  uint64x2_t low = vdupq_n_u64(0);
  for (int i = 0; i < 4; ++i) {
    high = vsraq_n_u64(high, a[i], 32);
    low = vaddq_u64(low, vandq_u64(a[i], vdupq_n_u64(0xffffffff)));
  }
  return {vaddvq_u64(high), vaddvq_u64(low)};
}

// A weigh_*block_checked_neon of weigh.hpp for the groups of eight that parse gives: sets
// `others` when any byte less '0', wrapping, is above bound, and adds up the block's products by
// sum.
template <uint32x4x2_t (*parse)(const char*), int bound, auto sum>
inline auto weigh_block_checked(const char* p, const std::uint64_t* weights,
                                bool& others) noexcept {
  uint64x2_t a[4] = {vdupq_n_u64(0), vdupq_n_u64(0), vdupq_n_u64(0), vdupq_n_u64(0)};
  const uint8x16_t zero = vdupq_n_u8('0');
  uint8x16_t largest = vdupq_n_u8(0);  // of the bytes less '0', wrapping
  for (int i = 0; i < 64; i += 8, p += 64) {
    for (int j = 0; j < 4; ++j) {
      const uint8x16_t x = vld1q_u8(reinterpret_cast<const std::uint8_t*>(p + 16 * j));
      largest = vmaxq_u8(largest, vsubq_u8(x, zero));
    }
    weigh_eight_chunks<parse>(p, weights + i, a);
  }
  if (vmaxvq_u8(largest) > bound) others = true;
  return sum(a);
}

}  // namespace

std::uint64_t weigh_block_neon(const char* p, const std::uint64_t* weights) noexcept {
  uint64x2_t a[4] = {vdupq_n_u64(0), vdupq_n_u64(0), vdupq_n_u64(0), vdupq_n_u64(0)};
  for (int i = 0; i < 64; i += 8, p += 64)
    weigh_eight_chunks<remtools::parse_eights>(p, weights + i, a);
  return sum_wrapping(a);
}

std::uint64_t weigh_block_checked_neon(const char* p, const std::uint64_t* weights,
                                       bool& others) noexcept {
  // Digits less '0' are 0 ... 9; for other bytes a sum of no meaning, which wraps.
  return weigh_block_checked<remtools::parse_eights, 9, sum_wrapping>(p, weights, others);
}

wide_sum weigh_value_block_checked_neon(const char* p, const std::uint64_t* weights,
                                        bool& others) noexcept {
  // The bytes '0' ... 127 less '0' are 0 ... 79.
  return weigh_block_checked<remtools::parse_value_eights, 79, sum_wide>(p, weights, others);
}

}  // namespace rightrem
