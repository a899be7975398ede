#include "rightrem/avx2/weigh.hpp"

#include <immintrin.h>

namespace rightrem {
namespace {

// The four eight-digit values of the 32 digits at p, one per 64-bit lane.
inline __m256i parse_four_chunks(const char* p) noexcept {
  const __m256i x = _mm256_sub_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)),
                                    _mm256_set1_epi8('0'));
  const __m256i q = _mm256_madd_epi16(_mm256_maddubs_epi16(x, _mm256_set1_epi16(0x010a)),
                                      _mm256_set1_epi32(0x00010064));
  return _mm256_add_epi64(_mm256_mul_epu32(q, _mm256_set1_epi64x(10000)), _mm256_srli_epi64(q, 32));
}

inline __m256i weigh_four_chunks(const char* p, const std::uint64_t* w) noexcept {
  return _mm256_mul_epu32(parse_four_chunks(p),
                          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w)));
}

}  // namespace

std::uint64_t weigh_block_avx2(const char* p, const std::uint64_t* weights) noexcept {
  __m256i a0 = _mm256_setzero_si256();
  __m256i a1 = _mm256_setzero_si256();
  for (int i = 0; i < 64; i += 8) {
    a0 = _mm256_add_epi64(a0, weigh_four_chunks(p + 8 * i, weights + i));
    a1 = _mm256_add_epi64(a1, weigh_four_chunks(p + 8 * i + 32, weights + i + 4));
  }
  const __m256i a = _mm256_add_epi64(a0, a1);
  const __m128i h = _mm_add_epi64(_mm256_castsi256_si128(a), _mm256_extracti128_si256(a, 1));
  return static_cast<std::uint64_t>(_mm_cvtsi128_si64(h)) +
         static_cast<std::uint64_t>(_mm_extract_epi64(h, 1));
}

}  // namespace rightrem
