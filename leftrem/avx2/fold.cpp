#include "leftrem/avx2/fold.hpp"

#include <immintrin.h>

namespace leftrem {

void parse_sixteen_digit_groups_avx2(const char* p, std::size_t groups,
                                     std::uint64_t* out) noexcept {
  // Digits pair up as d0 * 10 + d1, then 100:1 into four-digit values and 10^4:1 into
  // eight-digit ones; no stage leaves its signed 16- or 32-bit lane.
  const __m256i zero = _mm256_set1_epi8('0');
  const __m256i tens = _mm256_set1_epi16(0x010a);
  const __m256i hundreds = _mm256_set1_epi32(0x00010064);
  const __m256i ten_thousands = _mm256_set1_epi32(0x00012710);
  const __m256i hundred_millions = _mm256_set1_epi64x(100000000);
  std::size_t g = 0;
  for (; g + 4 <= groups; g += 4, p += 64) {
    const __m256i x0 =
        _mm256_sub_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), zero);
    const __m256i x1 =
        _mm256_sub_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32)), zero);
    const __m256i q0 = _mm256_madd_epi16(_mm256_maddubs_epi16(x0, tens), hundreds);
    const __m256i q1 = _mm256_madd_epi16(_mm256_maddubs_epi16(x1, tens), hundreds);
    // Per 128-bit lane: the four-digit values of x0's lane, then x1's.
    const __m256i e = _mm256_madd_epi16(_mm256_packus_epi32(q0, q1), ten_thousands);
    // Each 64-bit lane holds (high eight digits, low eight digits) of one group, in the order
    // groups 0, 2, 1, 3.
    const __m256i v =
        _mm256_add_epi64(_mm256_mul_epu32(e, hundred_millions), _mm256_srli_epi64(e, 32));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + g),
                        _mm256_permute4x64_epi64(v, _MM_SHUFFLE(3, 1, 2, 0)));
  }
  for (; g < groups; ++g, p += 16) {
    const __m128i x = _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                                   _mm256_castsi256_si128(zero));
    const __m128i q = _mm_madd_epi16(_mm_maddubs_epi16(x, _mm256_castsi256_si128(tens)),
                                     _mm256_castsi256_si128(hundreds));
    const __m128i e = _mm_madd_epi16(_mm_packus_epi32(q, q), _mm256_castsi256_si128(ten_thousands));
    const __m128i v = _mm_add_epi64(_mm_mul_epu32(e, _mm256_castsi256_si128(hundred_millions)),
                                    _mm_srli_epi64(e, 32));
    out[g] = static_cast<std::uint64_t>(_mm_cvtsi128_si64(v));
  }
}

}  // namespace leftrem
