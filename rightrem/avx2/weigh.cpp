#include "rightrem/avx2/weigh.hpp"

#include <immintrin.h>

#include <cstddef>

namespace rightrem {
namespace {

// The 32 bytes at p less '0', wrapping: digits give 0 ... 9.
inline __m256i load_less_zero(const char* p) noexcept {
  return _mm256_sub_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)),
                         _mm256_set1_epi8('0'));
}

// The four eight-byte values of the 32 bytes whose values, less '0', are x, each times its
// weight w[i], one per 64-bit lane. For bytes of value 0 ... 79, pairs 10 v0 + v1 <= 869 and
// fours 100 p0 + p1 <= 87769 stay within their signed 16- and 32-bit lanes, and the values, at
// most 79 * 11111111 < 2^30, within the low half of theirs, so each product is below 2^61. For
// other bytes a value of no meaning, and the block's sums may then wrap; unsigned lanes, so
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

// The sum of the 512 digits at p, each chunk of eight as its value times its weight, below
// 64 (10^8 - 1) (2^31 - 1) < 2^64; `largest` raised to the greatest byte less '0', wrapping,
// where `checked`. Per 64 bytes the quadruples (at most 9999) pack to 16-bit lanes, then join
// 10^4:1 into the chunks' values, 64-bit lane l holding chunks lane_first[l] (low half) and
// lane_first[l] + 1 (high half): the weights come in that order (arrange_digit_weights_avx2).
// Bytes other than digits give values of no meaning, and the sum may then wrap; unsigned lanes,
// so harmlessly.
constexpr std::size_t lane_first[4] = {0, 4, 2, 6};

template <bool checked>
inline std::uint64_t weigh_digit_block(const char* p, const std::uint64_t* arranged,
                                       __m256i& largest) noexcept {
  const __m256i tens = _mm256_set1_epi16(0x010a);               // 10, then 1
  const __m256i hundreds = _mm256_set1_epi32(0x00010064);       // 100, then 1
  const __m256i ten_thousands = _mm256_set1_epi32(0x00012710);  // 10000, then 1
  __m256i a0 = _mm256_setzero_si256();
  __m256i a1 = _mm256_setzero_si256();
  for (int i = 0; i < 8; ++i) {
    const __m256i x0 = load_less_zero(p + 64 * i);
    const __m256i x1 = load_less_zero(p + 64 * i + 32);
    if constexpr (checked) largest = _mm256_max_epu8(largest, _mm256_max_epu8(x0, x1));
    const __m256i q0 = _mm256_madd_epi16(_mm256_maddubs_epi16(x0, tens), hundreds);
    const __m256i q1 = _mm256_madd_epi16(_mm256_maddubs_epi16(x1, tens), hundreds);
    const __m256i e = _mm256_madd_epi16(_mm256_packus_epi32(q0, q1), ten_thousands);
    const auto* w = reinterpret_cast<const __m256i*>(arranged + 8 * i);
    a0 = _mm256_add_epi64(a0, _mm256_mul_epu32(e, _mm256_loadu_si256(w)));
    a1 =
        _mm256_add_epi64(a1, _mm256_mul_epu32(_mm256_srli_epi64(e, 32), _mm256_loadu_si256(w + 1)));
  }
  return sum_wrapping(a0, a1);
}

// Whether any byte less '0', wrapping, that went into `largest` is above bound.
template <int bound>
inline bool above(__m256i largest) noexcept {
  const __m256i over = _mm256_subs_epu8(largest, _mm256_set1_epi8(bound));
  return _mm256_testz_si256(over, over) == 0;
}

}  // namespace

void arrange_digit_weights_avx2(const std::uint64_t* weights, std::uint64_t* arranged) noexcept {
  for (std::size_t i = 0; i < 64; i += 8) {
    for (std::size_t l = 0; l < 4; ++l) {
      arranged[i + l] = weights[i + lane_first[l]];
      arranged[i + 4 + l] = weights[i + lane_first[l] + 1];
    }
  }
}

std::uint64_t weigh_block_avx2(const char* p, const std::uint64_t* arranged) noexcept {
  __m256i unused = _mm256_setzero_si256();
  return weigh_digit_block<false>(p, arranged, unused);
}

std::uint64_t weigh_block_checked_avx2(const char* p, const std::uint64_t* arranged,
                                       bool& others) noexcept {
  __m256i largest = _mm256_setzero_si256();
  const std::uint64_t sum = weigh_digit_block<true>(p, arranged, largest);
  if (above<9>(largest)) others = true;  // digits less '0' are 0 ... 9
  return sum;
}

wide_sum weigh_value_block_checked_avx2(const char* p, const std::uint64_t* weights,
                                        bool& others) noexcept {
  // The bytes '0' ... 127 less '0' are 0 ... 79.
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
  if (above<79>(largest)) others = true;
  return sum_wide(a0, a1);
}

}  // namespace rightrem
