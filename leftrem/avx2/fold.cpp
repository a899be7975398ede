#include "leftrem/avx2/fold.hpp"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/machine/prefetch.hpp"

namespace leftrem {
namespace {

// The eight-digit values of the 64 digits whose values, less '0', are x0 then x1: per 128-bit
// lane, the two of x0's lane, then the two of x1's. Digits pair up as d0 * 10 + d1, then 100:1
// into four-digit values and 10^4:1 into eight-digit ones; no stage leaves its signed 16- or
// 32-bit lane. For other bytes each stage saturates or wraps in its lane: values of no meaning,
// below 2^29 in magnitude.
inline __m256i eight_digit_values(__m256i x0, __m256i x1) noexcept {
  const __m256i tens = _mm256_set1_epi16(0x010a);
  const __m256i hundreds = _mm256_set1_epi32(0x00010064);
  const __m256i q0 = _mm256_madd_epi16(_mm256_maddubs_epi16(x0, tens), hundreds);
  const __m256i q1 = _mm256_madd_epi16(_mm256_maddubs_epi16(x1, tens), hundreds);
  return _mm256_madd_epi16(_mm256_packus_epi32(q0, q1), _mm256_set1_epi32(0x00012710));
}

// One Horner step of four chains in doubles: a = a * base + g, congruent mod m, exactly, where
// base = 10^8 mod m is 10^8 itself (m > 10^8).
//
// Invariant: a is an integer with |a| < 2^31. The product P = a * 10^8 = (a * 5^8) * 2^8 is
// exact in a double, |a * 5^8| being below 2^50. base_over_m is within 2^-54 of base / m < 1,
// so t = a * base_over_m, rounded, is within 2^-21 of P / m, and q = t rounded to an integer is
// within 1/2 + 2^-21 of P / m. Then P - q m is an integer below 2^31 in magnitude, which the
// fused multiply-add gives exactly: |P - q m| <= m / 2 + m 2^-21 <= 2^30 + 2^10. A group of
// digits adds below 10^8, so the new a keeps |a| < 2^31, and the addition is of integers below
// 2^53, so exact; the file is built without contraction.
inline __m256d step_by_ten_to_eight(__m256d a, __m256d g, __m256d m, __m256d base,
                                    __m256d base_over_m) noexcept {
  const __m256d q =
      _mm256_round_pd(_mm256_mul_pd(a, base_over_m), _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
  return _mm256_add_pd(_mm256_fnmadd_pd(q, m, _mm256_mul_pd(a, base)), g);
}

// The same step where a * base + g is below 2^53 in magnitude, an integer that the fused
// multiply-add gives exactly, for any base below m: q m then comes off it exactly too, as
// above. Four operations.
inline __m256d step_with_exact_product(__m256d a, __m256d g, __m256d m, __m256d base,
                                       __m256d base_over_m) noexcept {
  const __m256d h = _mm256_fmadd_pd(a, base, g);
  const __m256d q =
      _mm256_round_pd(_mm256_mul_pd(a, base_over_m), _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
  return _mm256_fnmadd_pd(q, m, h);
}

// The bits of the chains whose value before a word or after either of its halves lies in
// [low, high]: walk_words' look, exactly, where the look at the values' size found that one may.
std::uint32_t exact_look(const double* before, const double* halves, const double* after,
                         double low, double high) noexcept {
  std::uint32_t in = 0;
  const auto within = [&](double x) noexcept { return x >= low && x <= high; };
  for (std::size_t c = 0; c < search_lanes; ++c) {
    if (within(before[c]) || within(halves[c]) || within(after[c])) in |= std::uint32_t{1} << c;
  }
  return in;
}

// The bits of the chains whose value a[c] lies in [0, 10^7) and may be where the fold reached 0
// in their word g[c]: 0, or equal to the word's last k <= 7 digits, so with its last digit. The
// word less the value is then an integer in (-10^7, 10^8), a multiple of 10 exactly where
// rounding a tenth of it to an integer and taking ten times that back off leaves 0.
[[gnu::noinline]] std::uint32_t ends_like_their_words(const double* g, const double* a) noexcept {
  const __m256d none = _mm256_setzero_pd();
  const __m256d top = _mm256_set1_pd(search_low);
  const __m256d ten = _mm256_set1_pd(10.0);
  const __m256d tenth = _mm256_set1_pd(0.1);
  std::uint32_t in = 0;
  for (std::size_t v = 0; v < search_lanes / 4; ++v) {
    const __m256d acc = _mm256_loadu_pd(a + 4 * v);
    const __m256d x = _mm256_sub_pd(_mm256_load_pd(g + 4 * v), acc);
    const __m256d tens =
        _mm256_round_pd(_mm256_mul_pd(x, tenth), _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    const __m256d ends_alike = _mm256_cmp_pd(_mm256_fnmadd_pd(tens, ten, x), none, _CMP_EQ_OQ);
    const __m256d zero_or_alike = _mm256_or_pd(ends_alike, _mm256_cmp_pd(acc, none, _CMP_EQ_OQ));
    const __m256d within =
        _mm256_and_pd(_mm256_cmp_pd(acc, none, _CMP_GE_OQ), _mm256_cmp_pd(acc, top, _CMP_LT_OQ));
    in |= static_cast<std::uint32_t>(_mm256_movemask_pd(_mm256_and_pd(zero_or_alike, within)))
          << (4 * v);
  }
  return in;
}

// The sums of chains 4 v ... 4 v + 3 of a parse (parse_lanes, parse_walk_lanes), each kind kept
// in two parts so that the additions overlap: sums[j] by the high halves of the weights,
// sums[search_lanes + j] by the low.
inline void store_sums(double* sums, int v, const __m256d* by_hi, const __m256d* by_lo) noexcept {
  _mm256_storeu_pd(sums + 4 * v, _mm256_add_pd(by_hi[0], by_hi[1]));
  _mm256_storeu_pd(sums + search_lanes + 4 * v, _mm256_add_pd(by_lo[0], by_lo[1]));
}

}  // namespace

bool parse_lanes_avx2(const char* p, std::size_t stride, std::size_t words, const double* hi,
                      const double* lo, double* w, double* sums) noexcept {
  constexpr int vectors = search_lanes / 4;
  const __m256i zero = _mm256_set1_epi8('0');
  __m256i seen = _mm256_setzero_si256();
  for (int v = 0; v < vectors; ++v) {
    const char* at = p + static_cast<std::size_t>(4 * v) * stride;
    double* out = w + 4 * v;
    // Two sums of each kind, words 0, 2 and 1, 3 of each four, so that the additions overlap.
    __m256d by_hi[2] = {_mm256_setzero_pd(), _mm256_setzero_pd()};
    __m256d by_lo[2] = {_mm256_setzero_pd(), _mm256_setzero_pd()};
    for (std::size_t i = 0; i < words; i += 4) {
      const auto load = [&](std::size_t c) noexcept {
        const __m256i x = _mm256_sub_epi8(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + c * stride + 8 * i)), zero);
        seen = _mm256_max_epu8(seen, x);
        return x;
      };
      // Per 128-bit lane: words 0, 1 (low) or 2, 3 (high) of chain 0 then chain 1, and of 2, 3.
      const __m256i e01 = eight_digit_values(load(0), load(1));
      const __m256i e23 = eight_digit_values(load(2), load(3));
      const __m256i lo4 = _mm256_unpacklo_epi32(e01, e23);  // chains 0 2 0 2, words 0 0 1 1
      const __m256i hi4 = _mm256_unpackhi_epi32(e01, e23);  // chains 1 3 1 3
      const __m256i w02 = _mm256_unpacklo_epi32(lo4, hi4);  // chains 0 1 2 3, words 0 | 2
      const __m256i w13 = _mm256_unpackhi_epi32(lo4, hi4);  // words 1 | 3
      const __m256d g[4] = {_mm256_cvtepi32_pd(_mm256_castsi256_si128(w02)),
                            _mm256_cvtepi32_pd(_mm256_castsi256_si128(w13)),
                            _mm256_cvtepi32_pd(_mm256_extracti128_si256(w02, 1)),
                            _mm256_cvtepi32_pd(_mm256_extracti128_si256(w13, 1))};
      for (std::size_t t = 0; t < 4; ++t) {
        _mm256_store_pd(out + (i + t) * search_lanes, g[t]);
        by_hi[t % 2] = _mm256_fmadd_pd(g[t], _mm256_broadcast_sd(hi + i + t), by_hi[t % 2]);
        by_lo[t % 2] = _mm256_fmadd_pd(g[t], _mm256_broadcast_sd(lo + i + t), by_lo[t % 2]);
      }
    }
    store_sums(sums, v, by_hi, by_lo);
  }
  const __m256i over = _mm256_subs_epu8(seen, _mm256_set1_epi8(9));
  return _mm256_testz_si256(over, over) != 0;
}

std::size_t search_low_words_avx2(const double* w, std::size_t from, std::size_t words,
                                  const chain_step& s, const char* ahead, double* a, double* before,
                                  std::uint32_t& low) noexcept {
  constexpr int vectors = search_lanes / 4;
  const __m256d m = _mm256_set1_pd(s.m);
  const __m256d base = _mm256_set1_pd(s.base);
  const __m256d base_over_m = _mm256_set1_pd(s.base_over_m);
  const __m256i top_bits = _mm256_castpd_si256(_mm256_set1_pd(search_low));
  __m256d acc[vectors];
  for (int v = 0; v < vectors; ++v)
    acc[v] = _mm256_loadu_pd(a + 4 * v);
  low = 0;
  for (std::size_t i = from; i < words; ++i) {
    const double* g = w + i * search_lanes;
    if (ahead != nullptr)
      remtools::prefetch_range(ahead, static_cast<std::ptrdiff_t>(256 * i), 256);
    // 0 <= x < 10^7 where x's bits, as a signed integer, lie below 10^7's and its sign bit is
    // clear (the steps never give -0): the sign bits of `any` are those of the chains there.
    __m256d any = _mm256_setzero_pd();
    for (int v = 0; v < vectors; ++v) {
      _mm256_storeu_pd(before + 4 * v, acc[v]);
      acc[v] = step_by_ten_to_eight(acc[v], _mm256_load_pd(g + 4 * v), m, base, base_over_m);
      const __m256i below = _mm256_cmpgt_epi64(top_bits, _mm256_castpd_si256(acc[v]));
      any = _mm256_or_pd(any, _mm256_andnot_pd(acc[v], _mm256_castsi256_pd(below)));
    }
    if (_mm256_testz_pd(any, any) != 0) continue;
    for (int v = 0; v < vectors; ++v)
      _mm256_storeu_pd(a + 4 * v, acc[v]);
    low = ends_like_their_words(g, a);
    if (low != 0) return i;
  }
  for (int v = 0; v < vectors; ++v)
    _mm256_storeu_pd(a + 4 * v, acc[v]);
  return words;
}

bool parse_walk_lanes_avx2(const char* p, std::size_t stride, std::size_t words,
                           const std::int64_t* weights, std::int32_t* h,
                           std::int64_t* sums) noexcept {
  constexpr int vectors = search_lanes / 4;
  const __m256i flip = _mm256_set1_epi8(static_cast<char>(0x80));
  const __m256i tens = _mm256_set1_epi16(0x010a);
  const __m256i hundreds = _mm256_set1_epi32(0x00010064);
  // 176 * 1111: four bytes' offsets, each byte's value plus 176 being its code ^ 0x80.
  const __m256i offsets = _mm256_set1_epi32(195536);
  __m256i least = _mm256_set1_epi8(-1);
  for (int v = 0; v < vectors; ++v) {
    const char* at = p + static_cast<std::size_t>(4 * v) * stride;
    std::int32_t* out = h + 4 * v;
    // The sums of chains 0 and 2 (the even 64-bit lanes' halves) and of 1 and 3, each for the
    // halves of the low 128 bits and those of the high 128 bits.
    __m256i even = _mm256_setzero_si256();
    __m256i odd = _mm256_setzero_si256();
    for (std::size_t i = 0; i < words; i += 4) {
      // The four-byte values of a chain's 32 bytes from word i, in 32-bit lanes: per 128-bit
      // lane, halves 0 ... 3 (low) or 4 ... 7 (high).
      const auto load = [&](std::size_t c) noexcept {
        const __m256i x =
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + c * stride + 8 * i));
        least = _mm256_min_epu8(least, x);
        return _mm256_sub_epi32(
            _mm256_madd_epi16(_mm256_maddubs_epi16(_mm256_xor_si256(x, flip), tens), hundreds),
            offsets);
      };
      const __m256i f0 = load(0);
      const __m256i f1 = load(1);
      const __m256i f2 = load(2);
      const __m256i f3 = load(3);
      const __m256i lo01 = _mm256_unpacklo_epi32(f0, f1);  // chains 0 1 0 1, halves 0 0 1 1
      const __m256i hi01 = _mm256_unpackhi_epi32(f0, f1);  // halves 2 2 3 3
      const __m256i lo23 = _mm256_unpacklo_epi32(f2, f3);
      const __m256i hi23 = _mm256_unpackhi_epi32(f2, f3);
      const __m256i halves[4] = {
          _mm256_unpacklo_epi64(lo01, lo23),  // chains 0 1 2 3, half 0 | 4
          _mm256_unpackhi_epi64(lo01, lo23),  // half 1 | 5
          _mm256_unpacklo_epi64(hi01, hi23),  // half 2 | 6
          _mm256_unpackhi_epi64(hi01, hi23),  // half 3 | 7
      };
      const std::int64_t* w = weights + 4 * i;
      for (std::size_t k = 0; k < 4; ++k) {
        const std::size_t half = 2 * i + k;
        _mm_store_si128(reinterpret_cast<__m128i*>(out + half * search_lanes),
                        _mm256_castsi256_si128(halves[k]));
        _mm_store_si128(reinterpret_cast<__m128i*>(out + (half + 4) * search_lanes),
                        _mm256_extracti128_si256(halves[k], 1));
        // Signed 32 by 32 bits into 64, of each 64-bit lane's low half: the weights of halves
        // k (low 128 bits) and k + 4 (high).
        const __m256i weight = _mm256_load_si256(reinterpret_cast<const __m256i*>(w + 4 * k));
        even = _mm256_add_epi64(even, _mm256_mul_epi32(halves[k], weight));
        odd = _mm256_add_epi64(odd, _mm256_mul_epi32(_mm256_srli_epi64(halves[k], 32), weight));
      }
    }
    alignas(32) std::int64_t e[4];
    alignas(32) std::int64_t o[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(e), even);
    _mm256_store_si256(reinterpret_cast<__m256i*>(o), odd);
    sums[4 * v] = e[0] + e[2];
    sums[4 * v + 1] = o[0] + o[2];
    sums[4 * v + 2] = e[1] + e[3];
    sums[4 * v + 3] = o[1] + o[3];
  }
  // Some byte below 33 where the least code, less 32 with saturation, leaves 0 in its byte.
  const __m256i below =
      _mm256_cmpeq_epi8(_mm256_subs_epu8(least, _mm256_set1_epi8(32)), _mm256_setzero_si256());
  return _mm256_testz_si256(below, below) == 0;
}

std::size_t walk_words_avx2(const std::int32_t* h, std::size_t from, std::size_t words,
                            const chain_step& s, const char* ahead, double low, double high,
                            double* a, double* before, std::uint32_t& near) noexcept {
  constexpr int vectors = search_lanes / 4;
  const __m256d m = _mm256_set1_pd(s.m);
  const __m256d base = _mm256_set1_pd(s.base);
  const __m256d base_over_m = _mm256_set1_pd(s.base_over_m);
  // x lies in [low, high] only where |x| <= reach: the look at |x| first, one operation fewer
  // than the exact look, which then takes only the words where it held.
  const __m256d reach = _mm256_set1_pd(std::max(-low, high));
  const __m256d magnitude = _mm256_castsi256_pd(_mm256_set1_epi64x(INT64_MAX));
  const auto size = [&](__m256d x) noexcept { return _mm256_and_pd(x, magnitude); };
  const auto half = [&](const std::int32_t* at, int v) noexcept {
    return _mm256_cvtepi32_pd(_mm_load_si128(reinterpret_cast<const __m128i*>(at + 4 * v)));
  };
  __m256d acc[vectors];
  for (int v = 0; v < vectors; ++v) {
    acc[v] = _mm256_loadu_pd(a + 4 * v);
    // The starts in [0, m) within m / 2 of 0, so that one congruent to a value near 0 is it.
    if (from == 0) {
      const __m256d above =
          _mm256_cmp_pd(acc[v], _mm256_mul_pd(m, _mm256_set1_pd(0.5)), _CMP_GT_OQ);
      acc[v] = _mm256_blendv_pd(acc[v], _mm256_sub_pd(acc[v], m), above);
    }
  }
  near = 0;
  for (std::size_t w = from; w < words; ++w) {
    if (ahead != nullptr)
      remtools::prefetch_range(ahead, static_cast<std::ptrdiff_t>(256 * w), 256);
    const std::int32_t* first = h + 2 * w * search_lanes;
    const std::int32_t* second = first + search_lanes;
    __m256d least = _mm256_set1_pd(INFINITY);
    for (int v = 0; v < vectors; ++v) {
      _mm256_storeu_pd(before + 4 * v, acc[v]);
      // The value before the word too: a byte that turns the sign may be its first, after a
      // word that ended near 0, and the next half may end far from it.
      least = _mm256_min_pd(least, size(acc[v]));
      const __m256d mid = step_with_exact_product(acc[v], half(first, v), m, base, base_over_m);
      acc[v] = step_with_exact_product(mid, half(second, v), m, base, base_over_m);
      least = _mm256_min_pd(least, _mm256_min_pd(size(mid), size(acc[v])));
    }
    const __m256d any = _mm256_cmp_pd(least, reach, _CMP_LE_OQ);
    if (_mm256_testz_pd(any, any) != 0) continue;
    // The halves' values taken again, on this rare path, rather than kept through every word
    // in registers that the chains already fill.
    double halves[search_lanes];
    for (int v = 0; v < vectors; ++v) {
      _mm256_storeu_pd(a + 4 * v, acc[v]);
      _mm256_storeu_pd(halves + 4 * v,
                       step_with_exact_product(_mm256_loadu_pd(before + 4 * v), half(first, v), m,
                                               base, base_over_m));
    }
    near = exact_look(before, halves, a, low, high);
    if (near != 0) return w;
  }
  for (int v = 0; v < vectors; ++v)
    _mm256_storeu_pd(a + 4 * v, acc[v]);
  return words;
}

}  // namespace leftrem
