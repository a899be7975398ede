#include "common/bytes/scan.hpp"

#include <bit>

#include "common/arith/eight_digits.hpp"
#include "common/bytes/ascii.hpp"
#include "common/bytes/avx2/scan.hpp"
#include "common/bytes/neon/scan.hpp"
#include "common/machine/cpu.hpp"

namespace remtools {
namespace {

constexpr std::uint64_t high_bits = 0x8080808080808080;
constexpr std::uint64_t low_seven = 0x7f7f7f7f7f7f7f7f;

constexpr std::uint64_t bytes_of(std::uint64_t c) noexcept {
  return c * 0x0101010101010101;
}

// Each of these sets the high bit of every byte of the word that it flags and no other bit.
// A byte's low seven bits plus a constant below 0x81 stay within the byte, so no carry crosses
// into its neighbour.

// Bytes of negative value: a high bit set, or a code below '0'.
constexpr std::uint64_t negative_bytes(std::uint64_t w) noexcept {
  return (w | ~((w & low_seven) + bytes_of(0x80 - '0'))) & high_bits;
}

// Bytes outside '0' ... '9'.
constexpr std::uint64_t nondigit_bytes(std::uint64_t w) noexcept {
  const std::uint64_t x = w & low_seven;
  return (w | ~(x + bytes_of(0x80 - '0')) | (x + bytes_of(0x80 - '9' - 1))) & high_bits;
}

// Whitespace: ' ', or '\t' ... '\r'.
constexpr std::uint64_t space_bytes(std::uint64_t w) noexcept {
  const std::uint64_t x = w & low_seven;
  const std::uint64_t blank = ~((x ^ bytes_of(' ')) + bytes_of(0x7f));
  const std::uint64_t control = (x + bytes_of(0x80 - '\t')) & ~(x + bytes_of(0x80 - '\r' - 1));
  return ~w & (blank | control) & high_bits;
}

// The first byte that `flags` marks, eight at a time, then one at a time; n when none.
template <std::uint64_t (*Flags)(std::uint64_t)>
std::size_t find_first(const char* p, std::size_t n) noexcept {
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const std::uint64_t f = Flags(load_eight_bytes(p + i));
    if (f != 0) return i + static_cast<std::size_t>(count_trailing_zeros(f)) / 8;
  }
  for (; i < n; ++i) {
    if ((Flags(static_cast<unsigned char>(p[i])) & 0x80) != 0) return i;
  }
  return n;
}

// The count of unmarked bytes that end [p, p + n).
template <std::uint64_t (*Flags)(std::uint64_t)>
std::size_t count_last_unflagged(const char* p, std::size_t n) noexcept {
  std::size_t k = 0;
  for (; k + 8 <= n; k += 8) {
    const std::uint64_t f = Flags(load_eight_bytes(p + n - k - 8));
    if (f != 0) return k + static_cast<std::size_t>(std::countl_zero(f)) / 8;
  }
  for (; k < n; ++k) {
    if ((Flags(static_cast<unsigned char>(p[n - 1 - k])) & 0x80) != 0) return k;
  }
  return n;
}

}  // namespace

std::size_t find_nondigit_swar(const char* p, std::size_t n) noexcept {
  std::size_t i = 0;
  while (i + 8 <= n && is_made_of_eight_digits(load_eight_bytes(p + i)))
    i += 8;
  while (i < n && is_digit(p[i]))
    ++i;
  return i;
}

std::size_t count_trailing_digits_swar(const char* p, std::size_t n) noexcept {
  return count_last_unflagged<nondigit_bytes>(p, n);
}

std::size_t find_negative_swar(const char* p, std::size_t n) noexcept {
  return find_first<negative_bytes>(p, n);
}

std::size_t count_trailing_nonnegative_swar(const char* p, std::size_t n) noexcept {
  return count_last_unflagged<negative_bytes>(p, n);
}

std::size_t find_space_swar(const char* p, std::size_t n) noexcept {
  return find_first<space_bytes>(p, n);
}

namespace {

using scan = std::size_t (*)(const char*, std::size_t) noexcept;

// A kernel's scans.
struct scans {
  scan find_nondigit;
  scan count_trailing_digits;
  scan find_negative;
  scan count_trailing_nonnegative;
  scan find_space;
};

// k's scans; the portable ones for a kernel this build lacks. The Advanced SIMD build has its
// own kernel for the digits' scan only; the others run portably there.
constexpr scans scans_of(kernel k) noexcept {
  if constexpr (kernel_built(kernel::avx2)) {
    if (k == kernel::avx2) {
      return {find_nondigit_avx2, count_trailing_digits_avx2, find_negative_avx2,
              count_trailing_nonnegative_avx2, find_space_avx2};
    }
  }
  if constexpr (kernel_built(kernel::neon)) {
    if (k == kernel::neon) {
      return {find_nondigit_neon, count_trailing_digits_swar, find_negative_swar,
              count_trailing_nonnegative_swar, find_space_swar};
    }
  }
  return {find_nondigit_swar, count_trailing_digits_swar, find_negative_swar,
          count_trailing_nonnegative_swar, find_space_swar};
}

// The fastest kernel's scans, chosen at the first scan; no scan after it asks the CPU.
const scans& chosen() noexcept {
  static const scans fastest = scans_of(best_kernel());
  return fastest;
}

}  // namespace

std::size_t find_nondigit(const char* p, std::size_t n) noexcept {
  return chosen().find_nondigit(p, n);
}

std::size_t count_trailing_digits(const char* p, std::size_t n) noexcept {
  return chosen().count_trailing_digits(p, n);
}

std::size_t find_negative(const char* p, std::size_t n) noexcept {
  return chosen().find_negative(p, n);
}

std::size_t count_trailing_nonnegative(const char* p, std::size_t n) noexcept {
  return chosen().count_trailing_nonnegative(p, n);
}

std::size_t find_space(const char* p, std::size_t n) noexcept {
  return chosen().find_space(p, n);
}

run_summary summarize_run(const char* p, std::size_t from, std::size_t to) noexcept {
  run_summary s;
  const std::size_t other = from + find_nondigit(p + from, to - from);
  if (other == to) return s;
  const std::size_t end = other + find_space(p + other, to - other);
  if (end != to) s.end = end;
  if (end == other) return s;
  s.first_other = other;
  s.last_other = end - 1 - count_trailing_digits(p + other, end - other);
  return s;
}

}  // namespace remtools
