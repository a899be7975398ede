#include "common/bytes/avx2/values.hpp"

#include <immintrin.h>

#include "common/arith/byte_values.hpp"
#include "common/bytes/avx2/scan.hpp"
#include "common/machine/prefetch.hpp"

namespace remtools {
namespace {

// The bytes go 32 to a vector, each as u = code ^ 0x80 = its value + 176 (0 ... 255), and four
// to a quadruple 1000 u_0 + 100 u_1 + 10 u_2 + u_3 <= 283305 < 2^19: pairs 10 u_0 + u_1 <= 2805
// by maddubs (unsigned bytes times the signed 10 and 1, no saturation), then 100 p_0 + p_1 by
// madd. A block of 512 bytes is the sum of its 128 quadruples times their weights
// 10^(4 (127 - j)) mod m < 2^31, each product below 2^50 and the sum below 2^57, in 64-bit
// lanes with no reduction; the blocks then join one reduction each,
// x 10^512 + sum + offset < 2^62 + 2^57 + 2^31. That chain of one reduction per 512 bytes is
// shorter than the block's sum, so the blocks' sums overlap and the loop is bound by
// throughput, not by the reductions.
constexpr std::size_t vector_bytes = 32;
constexpr std::size_t block_vectors = 16;
constexpr std::size_t block_bytes = vector_bytes * block_vectors;
constexpr std::size_t block_quads = block_bytes / 4;

// The weights of a block's quadruples for one modulus: even[4 i + l] that of quadruple 8 i + 2 l,
// the one in the low half of 64-bit lane l of vector i, and odd[4 i + l] that of 8 i + 2 l + 1,
// in its high half; w[j] = 10^(4 (127 - j)) mod m that of quadruple j. A short block takes the
// weights of the last vectors. Zeros, with m = 0, until set.
struct quad_weights {
  alignas(32) std::uint64_t even[block_quads / 2];
  alignas(32) std::uint64_t odd[block_quads / 2];
  // The same for a block of digits weighed eight at a time (weigh_digit_block): even8[4 i + l]
  // is the weight of the eight digits in the low half of 64-bit lane l for the bytes
  // 64 i ... 64 i + 63, odd8[4 i + l] that in its high half.
  alignas(32) std::uint64_t even8[block_quads / 4];
  alignas(32) std::uint64_t odd8[block_quads / 4];
  std::uint64_t w[block_quads];
  std::uint64_t sum;  // of all the weights, mod m
  std::uint32_t m;

  // The weights for red's modulus: eight chains side by side, each a step of 10^32 from the one
  // before it.
  void set(const reducer& red) noexcept {
    w[block_quads - 1] = red.reduce(1);
    for (std::size_t j = block_quads - 1; j > block_quads - 8; --j)
      w[j - 1] = red.multiply(w[j], 10000);
    const std::uint64_t step = red.multiply(w[block_quads - 8], 10000);
    for (std::size_t j = block_quads - 8; j-- > 0;)
      w[j] = red.multiply(w[j + 8], step);
    for (std::size_t j = 0; j < block_quads; j += 2) {
      even[j / 2] = w[j];
      odd[j / 2] = w[j + 1];
    }
    // The eight digits of quadruples 2 k and 2 k + 1 weigh as the second; lane l of a pair of
    // vectors holds its eight-digit values k = lane_first[l] and k + 1 (weigh_digit_block).
    constexpr std::size_t lane_first[4] = {0, 4, 2, 6};
    for (std::size_t i = 0; i < block_quads / 16; ++i) {
      for (std::size_t l = 0; l < 4; ++l) {
        const std::size_t k = 8 * i + lane_first[l];
        even8[4 * i + l] = w[2 * k + 1];
        odd8[4 * i + l] = w[2 * k + 3];
      }
    }
    sum = sum_from(0, red);
    m = red.modulus();
  }

  // 10^e mod m, e <= 512.
  std::uint64_t power(std::size_t e, const reducer& red) const noexcept {
    if (e % 4 == 0) return e == 0 ? red.reduce(1) : red.multiply(w[block_quads - e / 4], 10000);
    constexpr std::uint64_t small[] = {1, 10, 100, 1000};
    return red.multiply(w[block_quads - 1 - e / 4], small[e % 4]);
  }

  // The sum mod m of the weights of the vectors from `first` on.
  std::uint64_t sum_from(std::size_t first, const reducer& red) const noexcept {
    std::uint64_t s = 0;  // below 128 m < 2^38
    for (std::size_t j = 8 * first; j < block_quads; ++j)
      s += w[j];
    return red.reduce(s);
  }
};

// The weights of the last modulus on this thread, kept for the next call: the values pass makes
// its calls a window at a time, all with one modulus. Constant-initialized, so that a call finds
// it without a guard.
thread_local quad_weights last_weights{};

inline __m256i load(const void* p) noexcept {
  return _mm256_loadu_si256(static_cast<const __m256i*>(p));
}

// The eight quadruples of the 32 bytes v, in 32-bit lanes, the first in lane 0.
inline __m256i quadruples(__m256i v) noexcept {
  const __m256i u = _mm256_xor_si256(v, _mm256_set1_epi8(static_cast<char>(0x80)));
  const __m256i pairs = _mm256_maddubs_epi16(u, _mm256_set1_epi16(0x010A));  // 10, then 1
  return _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00010064));            // 100, then 1
}

// What a pass looks for besides the value: nothing, whitespace, or that every byte is a digit
// or of value 0 ... 79 (codes '0' ... 127).
enum class look { value, spaces, digits, low_values };

// The most a byte's code less '0', wrapping, may be for the look to pass.
constexpr int most_over_zero(look l) noexcept {
  return l == look::digits ? 9 : 79;
}

// The hardware prefetcher stops at page boundaries: the blocks after the next one are asked for
// where the bytes may come from memory.
constexpr std::ptrdiff_t prefetch_distance = 2048;

// The sum of the quadruples of the `vectors` vectors at p times the weights from vector
// `first` of `w` on, below 2^57; `seen` lowered to the least of their bytes in each place, as
// unsigned bytes, where L is look::spaces, and raised to the greatest of them less '0', wrapping,
// where it is look::digits or look::low_values.
template <look L>
inline std::uint64_t weigh_vectors(const char* p, std::size_t vectors, const quad_weights& w,
                                   std::size_t first, __m256i& seen) noexcept {
  __m256i even = _mm256_setzero_si256();
  __m256i odd = _mm256_setzero_si256();
  for (std::size_t i = 0; i < vectors; ++i) {
    const __m256i v = load(p + vector_bytes * i);
    if constexpr (L == look::spaces) seen = _mm256_min_epu8(seen, v);
    if constexpr (L == look::digits || L == look::low_values)
      seen = _mm256_max_epu8(seen, _mm256_sub_epi8(v, _mm256_set1_epi8('0')));
    const __m256i q = quadruples(v);
    even = _mm256_add_epi64(even, _mm256_mul_epu32(q, load(w.even + 4 * (first + i))));
    odd = _mm256_add_epi64(
        odd, _mm256_mul_epu32(_mm256_srli_epi64(q, 32), load(w.odd + 4 * (first + i))));
  }
  const __m256i s = _mm256_add_epi64(even, odd);
  const __m128i h = _mm_add_epi64(_mm256_castsi256_si128(s), _mm256_extracti128_si256(s, 1));
  return static_cast<std::uint64_t>(_mm_cvtsi128_si64(h)) +
         static_cast<std::uint64_t>(_mm_extract_epi64(h, 1));
}

// The sum of the block of 512 digits at p, each as its value, times the weights, below
// 64 (10^8 - 1) (2^31 - 1) < 2^63.6; `seen` raised as weigh_vectors raises it for look::digits.
// Per pair of vectors the quadruples (at most 9999) pack to 16-bit lanes, then join 10^4:1 into
// eight-digit values: per 128-bit lane, those of the first vector's lane, then the second's, so
// that 64-bit lane l holds eight-digit values 0 1, 4 5, 2 3, 6 7 of the 64 bytes. Bytes other
// than digits give values of no meaning, and the sum may then wrap: the look refuses them.
inline std::uint64_t weigh_digit_block(const char* p, const quad_weights& w,
                                       __m256i& seen) noexcept {
  const __m256i zero = _mm256_set1_epi8('0');
  __m256i even = _mm256_setzero_si256();
  __m256i odd = _mm256_setzero_si256();
  for (std::size_t i = 0; i < block_bytes / 64; ++i) {
    const __m256i x0 = _mm256_sub_epi8(load(p + 64 * i), zero);
    const __m256i x1 = _mm256_sub_epi8(load(p + 64 * i + 32), zero);
    seen = _mm256_max_epu8(seen, _mm256_max_epu8(x0, x1));
    const __m256i tens = _mm256_set1_epi16(0x010A);
    const __m256i hundreds = _mm256_set1_epi32(0x00010064);
    const __m256i q0 = _mm256_madd_epi16(_mm256_maddubs_epi16(x0, tens), hundreds);
    const __m256i q1 = _mm256_madd_epi16(_mm256_maddubs_epi16(x1, tens), hundreds);
    const __m256i e = _mm256_madd_epi16(_mm256_packus_epi32(q0, q1), _mm256_set1_epi32(0x00012710));
    even = _mm256_add_epi64(even, _mm256_mul_epu32(e, load(w.even8 + 4 * i)));
    odd = _mm256_add_epi64(odd, _mm256_mul_epu32(_mm256_srli_epi64(e, 32), load(w.odd8 + 4 * i)));
  }
  const __m256i s = _mm256_add_epi64(even, odd);
  const __m128i h = _mm_add_epi64(_mm256_castsi256_si128(s), _mm256_extracti128_si256(s, 1));
  return static_cast<std::uint64_t>(_mm_cvtsi128_si64(h)) +
         static_cast<std::uint64_t>(_mm_extract_epi64(h, 1));
}

// Whole blocks first, then the vectors of a short block with the last weights, then the last
// n % 32 bytes by the portable kernel; false where the look fails, x then being of no meaning.
// For look::spaces, `spaced` set when any byte is whitespace: ' ' and '\t' ... '\r' are codes
// below 33, and where no byte of the vectors is, none of them is whitespace; where one is,
// find_space looks at them again, in cache by then.
template <look L>
bool value_of(const char* p, std::size_t n, const reducer& red, std::uint64_t& x,
              bool& spaced) noexcept {
  constexpr bool bounded = L == look::digits || L == look::low_values;
  const auto bounded_tail = [](const char* q, std::size_t k) noexcept {
    return (L == look::digits ? find_nondigit_avx2(q, k) : find_negative_avx2(q, k)) == k;
  };
  if (n < vector_bytes) {
    if constexpr (L == look::spaces) spaced = spaced || find_space_avx2(p, n) != n;
    if constexpr (bounded) {
      if (!bounded_tail(p, n)) return false;
    }
    x = value_of_bytes(p, n, red);
    return true;
  }
  quad_weights& w = last_weights;
  if (w.m != red.modulus()) w.set(red);
  const std::uint64_t m = red.modulus();
  const std::size_t blocks = n / block_bytes;
  const std::size_t short_vectors = n % block_bytes / vector_bytes;
  // 176 * 1111 is each quadruple's offset: the weighted offsets of a block taken back.
  const std::uint64_t quad_offset = red.reduce(176 * 1111);
  __m256i seen = L == look::spaces ? _mm256_set1_epi8(-1) : _mm256_setzero_si256();
  x = 0;
  if (blocks != 0) {
    const std::uint64_t step = w.power(block_bytes, red);
    const std::uint64_t offset = m - red.multiply(quad_offset, w.sum);
    for (std::size_t k = 0; k < blocks; ++k) {
      const char* const q = p + block_bytes * k;
      prefetch_range(q, prefetch_distance, block_bytes);
      if constexpr (L == look::digits) {
        // Digits less '0' have no offset: x 10^512 + sum < 2^62 + 2^63.6 < 2^64.
        x = red.reduce(x * step + weigh_digit_block(q, w, seen));
      } else {
        const std::uint64_t sum = weigh_vectors<L>(q, block_vectors, w, 0, seen);
        x = red.reduce(x * step + sum + offset);
      }
    }
  }
  std::size_t i = blocks * block_bytes;
  if (short_vectors != 0) {
    const std::size_t first = block_vectors - short_vectors;
    const std::uint64_t offset = m - red.multiply(quad_offset, w.sum_from(first, red));
    x = red.reduce(red.multiply(x, w.power(vector_bytes * short_vectors, red)) +
                   weigh_vectors<L>(p + i, short_vectors, w, first, seen) + offset);
    i += vector_bytes * short_vectors;
  }
  if constexpr (L == look::spaces) {
    const __m256i low = _mm256_cmpeq_epi8(_mm256_min_epu8(seen, _mm256_set1_epi8(' ')), seen);
    spaced = spaced || (_mm256_testz_si256(low, low) == 0 && find_space_avx2(p, i) != i) ||
             find_space_avx2(p + i, n - i) != n - i;
  }
  if constexpr (bounded) {
    const __m256i over = _mm256_subs_epu8(seen, _mm256_set1_epi8(most_over_zero(L)));
    if (_mm256_testz_si256(over, over) == 0 || !bounded_tail(p + i, n - i)) return false;
  }
  if (i == n) return true;
  x = red.reduce(red.multiply(x, w.power(n - i, red)) + value_of_bytes(p + i, n - i, red));
  return true;
}

// value_of for a look of a kind of bytes: nothing where a byte is not of it.
template <look L>
std::optional<std::uint64_t> checked_value_of(const char* p, std::size_t n,
                                              const reducer& red) noexcept {
  std::uint64_t x = 0;
  bool spaced = false;
  if (!value_of<L>(p, n, red, x, spaced)) return std::nullopt;
  return x;
}

}  // namespace

std::uint64_t value_of_bytes_avx2(const char* p, std::size_t n, const reducer& red) noexcept {
  std::uint64_t x = 0;
  bool spaced = false;
  value_of<look::value>(p, n, red, x, spaced);
  return x;
}

std::uint64_t spaced_value_of_bytes_avx2(const char* p, std::size_t n, const reducer& red,
                                         bool& spaced) noexcept {
  std::uint64_t x = 0;
  value_of<look::spaces>(p, n, red, x, spaced);
  return x;
}

std::optional<std::uint64_t> value_of_digits_avx2(const char* p, std::size_t n,
                                                  const reducer& red) noexcept {
  return checked_value_of<look::digits>(p, n, red);
}

std::optional<std::uint64_t> value_of_low_values_avx2(const char* p, std::size_t n,
                                                      const reducer& red) noexcept {
  return checked_value_of<look::low_values>(p, n, red);
}

}  // namespace remtools
