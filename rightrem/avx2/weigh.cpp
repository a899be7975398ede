#include "rightrem/avx2/weigh.hpp"

#include <immintrin.h>

namespace rightrem {
namespace {

// The 32 bytes at p less '0', wrapping: digits give 0 ... 9.
inline __m256i load_less_zero(const char* p) noexcept {
  return _mm256_sub_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)),
                         _mm256_set1_epi8('0'));
}

// The four eight-digit values of the 32 digits whose values, less '0', are x, each times its
// weight w[i], one per 64-bit lane. The same for bytes of value 0 ... 79: pairs 10 v0 + v1 <= 869
// and fours 100 p0 + p1 <= 87769 stay within their signed 16- and 32-bit lanes, and the values,
// at most 79 * 11111111 < 2^30, within the low half of theirs, so each product is below 2^61.
// For other bytes a value of no meaning, and the block's sums may then wrap; unsigned lanes, so
// harmlessly.
inline __m256i weigh_four_chunks(__m256i x, const std::uint64_t* w) noexcept {
  const __m256i q = _mm256_madd_epi16(_mm256_maddubs_epi16(x, _mm256_set1_epi16(0x010a)),
                                      _mm256_set1_epi32(0x00010064));
  const __m256i v =
      _mm256_add_epi64(_mm256_mul_epu32(q, _mm256_set1_epi64x(10000)), _mm256_srli_epi64(q, 32));
  return _mm256_mul_epu32(v, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w)));
}

inline std::uint64_t sum_lanes(__m256i a) noexcept {
  const __m128i h = _mm_add_epi64(_mm256_castsi256_si128(a), _mm256_extracti128_si256(a, 1));
  return static_cast<std::uint64_t>(_mm_cvtsi128_si64(h)) +
         static_cast<std::uint64_t>(_mm_extract_epi64(h, 1));
}

// The sum of the lanes of a0 and a1, modulo 2^64.
inline std::uint64_t sum_wrapping(__m256i a0, __m256i a1) noexcept {
  return sum_lanes(_mm256_add_epi64(a0, a1));
}

// The sum of the lanes of a0 and a1 exactly, each lane the sum of eight products below 2^61.
inline wide_sum sum_wide(__m256i a0, __m256i a1) noexcept {
  const __m256i low_halves = _mm256_set1_epi64x(0xffffffff);
  const __m256i high = _mm256_add_epi64(_mm256_srli_epi64(a0, 32), _mm256_srli_epi64(a1, 32));
  const __m256i low =
      _mm256_add_epi64(_mm256_and_si256(a0, low_halves), _mm256_and_si256(a1, low_halves));
  return {sum_lanes(high), sum_lanes(low)};
}

// A weigh_*block_checked_avx2 of weigh.hpp that sets `others` when any byte less '0', wrapping,
// is above bound, and adds up the block's products by sum.
template <int bound, auto sum>
inline auto weigh_block_checked(const char* p, const std::uint64_t* weights,
                                bool& others) noexcept {
  __m256i a0 = _mm256_setzero_si256();
  __m256i a1 = _mm256_setzero_si256();
  __m256i largest = _mm256_setzero_si256();
  for (int i = 0; i < 64; i += 8) {
    const __m256i x0 = load_less_zero(p + 8 * i);
    const __m256i x1 = load_less_zero(p + 8 * i + 32);
    largest = _mm256_max_epu8(largest, _mm256_max_epu8(x0, x1));
    a0 = _mm256_add_epi64(a0, weigh_four_chunks(x0, weights + i));
    a1 = _mm256_add_epi64(a1, weigh_four_chunks(x1, weights + i + 4));
  }
  const __m256i over = _mm256_subs_epu8(largest, _mm256_set1_epi8(bound));
  if (_mm256_testz_si256(over, over) == 0) others = true;
  return sum(a0, a1);
}

}  // namespace

std::uint64_t weigh_block_avx2(const char* p, const std::uint64_t* weights) noexcept {
  __m256i a0 = _mm256_setzero_si256();
  __m256i a1 = _mm256_setzero_si256();
  for (int i = 0; i < 64; i += 8) {
    a0 = _mm256_add_epi64(a0, weigh_four_chunks(load_less_zero(p + 8 * i), weights + i));
    a1 = _mm256_add_epi64(a1, weigh_four_chunks(load_less_zero(p + 8 * i + 32), weights + i + 4));
  }
  return sum_wrapping(a0, a1);
}

std::uint64_t weigh_block_checked_avx2(const char* p, const std::uint64_t* weights,
                                       bool& others) noexcept {
  // Digits less '0' are 0 ... 9.
  return weigh_block_checked<9, sum_wrapping>(p, weights, others);
}

wide_sum weigh_value_block_checked_avx2(const char* p, const std::uint64_t* weights,
                                        bool& others) noexcept {
  // The bytes '0' ... 127 less '0' are 0 ... 79.
  return weigh_block_checked<79, sum_wide>(p, weights, others);
}

}  // namespace rightrem
