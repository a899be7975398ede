/*
 * Finds the first byte that is not a digit, or returns n when there is none. digit_mask makes one
 * bit per byte, and the lowest clear bit gives the place. Steps shrink from 64 bytes to 32 to one,
 * so nothing past p + n is read.
 */
#include "common/avx2/scan.hpp"

#include <immintrin.h>

#include <cstdint>

#include "common/builtins.hpp"

namespace remtools {
namespace {

// Bit i set when byte i of the 32 at `p` is a digit.
inline std::uint32_t digit_mask(const char* p) noexcept {
  const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i d = _mm256_sub_epi8(v, _mm256_set1_epi8('0'));
  // Unsigned min keeps d only when it is at most 9: '/' less '0' wraps to 255 and fails.
  const __m256i is_digit = _mm256_cmpeq_epi8(_mm256_min_epu8(d, _mm256_set1_epi8(9)), d);
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(is_digit));
}

}  // namespace

std::size_t find_nondigit_avx2(const char* p, std::size_t n) noexcept {
  std::size_t i = 0;
  for (; i + 64 <= n; i += 64) {
    const std::uint32_t lo = digit_mask(p + i);
    const std::uint32_t hi = digit_mask(p + i + 32);
    if ((lo & hi) != 0xffffffffu) {
      if (lo != 0xffffffffu) return i + static_cast<std::size_t>(count_trailing_zeros(~lo));
      return i + 32 + static_cast<std::size_t>(count_trailing_zeros(~hi));
    }
  }
  for (; i + 32 <= n; i += 32) {
    const std::uint32_t m = digit_mask(p + i);
    if (m != 0xffffffffu) return i + static_cast<std::size_t>(count_trailing_zeros(~m));
  }
  for (; i < n; ++i) {
    if (static_cast<unsigned char>(p[i] - '0') > 9) return i;
  }
  return n;
}

}  // namespace remtools
