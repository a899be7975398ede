#include "common/bytes/avx2/scan.hpp"

#include <immintrin.h>

#include <bit>
#include <cstdint>

#include "common/bytes/scan.hpp"
#include "common/machine/builtins.hpp"

namespace remtools {
namespace {

inline __m256i load(const char* p) noexcept {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

inline std::uint32_t bits(__m256i m) noexcept {
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(m));
}

// Each gives bit i set when byte i of the 32 at `p` is one that its scan looks for.

// Bytes outside '0' ... '9'.
inline std::uint32_t nondigits(const char* p) noexcept {
  const __m256i d = _mm256_sub_epi8(load(p), _mm256_set1_epi8('0'));
  return ~bits(_mm256_cmpeq_epi8(_mm256_min_epu8(d, _mm256_set1_epi8(9)), d));
}

// Bytes of negative value: below '0' as signed bytes.
inline std::uint32_t negatives(const char* p) noexcept {
  return bits(_mm256_cmpgt_epi8(_mm256_set1_epi8('0'), load(p)));
}

// ' ', and '\t' ... '\r'.
inline std::uint32_t spaces(const char* p) noexcept {
  const __m256i v = load(p);
  const __m256i c = _mm256_sub_epi8(v, _mm256_set1_epi8('\t'));
  const __m256i control = _mm256_cmpeq_epi8(_mm256_min_epu8(c, _mm256_set1_epi8('\r' - '\t')), c);
  return bits(_mm256_or_si256(control, _mm256_cmpeq_epi8(v, _mm256_set1_epi8(' '))));
}

inline std::size_t lowest(std::uint32_t m) noexcept {
  return static_cast<std::size_t>(count_trailing_zeros(m));
}

// The first byte of [p, p + n) that `Marks` marks, 64 bytes a step; n when there is none. The
// last bytes are read as the 32 that end the run, again in part.
template <std::uint32_t (*Marks)(const char*)>
std::size_t find_first(const char* p, std::size_t n,
                       std::size_t (*portable)(const char*, std::size_t) noexcept) noexcept {
  std::size_t i = 0;
  for (; i + 64 <= n; i += 64) {
    const std::uint32_t lo = Marks(p + i);
    const std::uint32_t hi = Marks(p + i + 32);
    if ((lo | hi) != 0) return lo != 0 ? i + lowest(lo) : i + 32 + lowest(hi);
  }
  for (; i + 32 <= n; i += 32) {
    if (const std::uint32_t m = Marks(p + i)) return i + lowest(m);
  }
  return i + portable(p + i, n - i);
}

// The count of unmarked bytes that end [p, p + n), 64 bytes a step back from the end.
template <std::uint32_t (*Marks)(const char*)>
std::size_t count_last_unmarked(const char* p, std::size_t n,
                                std::size_t (*portable)(const char*,
                                                        std::size_t) noexcept) noexcept {
  std::size_t k = 0;
  for (; k + 64 <= n; k += 64) {
    const char* at = p + n - k - 64;
    const std::uint32_t lo = Marks(at);
    const std::uint32_t hi = Marks(at + 32);
    if ((lo | hi) != 0) {
      return hi != 0 ? k + static_cast<std::size_t>(std::countl_zero(hi))
                     : k + 32 + static_cast<std::size_t>(std::countl_zero(lo));
    }
  }
  for (; k + 32 <= n; k += 32) {
    if (const std::uint32_t m = Marks(p + n - k - 32)) {
      return k + static_cast<std::size_t>(std::countl_zero(m));
    }
  }
  return k + portable(p, n - k);
}

}  // namespace

std::size_t find_nondigit_avx2(const char* p, std::size_t n) noexcept {
  return find_first<nondigits>(p, n, find_nondigit_swar);
}

std::size_t count_trailing_digits_avx2(const char* p, std::size_t n) noexcept {
  return count_last_unmarked<nondigits>(p, n, count_trailing_digits_swar);
}

std::size_t find_negative_avx2(const char* p, std::size_t n) noexcept {
  return find_first<negatives>(p, n, find_negative_swar);
}

std::size_t count_trailing_nonnegative_avx2(const char* p, std::size_t n) noexcept {
  return count_last_unmarked<negatives>(p, n, count_trailing_nonnegative_swar);
}

std::size_t find_space_avx2(const char* p, std::size_t n) noexcept {
  return find_first<spaces>(p, n, find_space_swar);
}

}  // namespace remtools
