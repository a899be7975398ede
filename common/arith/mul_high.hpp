// The high 64 bits of a 64 x 64-bit product.
#pragma once

#include <cstdint>

namespace remtools {

// floor(a b / 2^64) from four 32 x 32-bit products, exact for all a and b. No sum wraps: each
// is at most (2^32 - 1)^2 + 2 (2^32 - 1) = 2^64 - 1, and the last is the high half itself.
constexpr std::uint64_t mul_high_portable(std::uint64_t a, std::uint64_t b) noexcept {
  const std::uint64_t a_lo = a & 0xffffffff;
  const std::uint64_t a_hi = a >> 32;
  const std::uint64_t b_lo = b & 0xffffffff;
  const std::uint64_t b_hi = b >> 32;
  const std::uint64_t lo_lo = a_lo * b_lo;
  const std::uint64_t hi_lo = a_hi * b_lo + (lo_lo >> 32);
  const std::uint64_t lo_hi = a_lo * b_hi + (hi_lo & 0xffffffff);
  return a_hi * b_hi + (hi_lo >> 32) + (lo_hi >> 32);
}

#if defined(__SIZEOF_INT128__)
inline constexpr bool has_wide_multiply = true;

// floor(a b / 2^64) by the compiler's 128-bit product.
constexpr std::uint64_t mul_high_wide(std::uint64_t a, std::uint64_t b) noexcept {
  return static_cast<std::uint64_t>((static_cast<unsigned __int128>(a) * b) >> 64);
}

constexpr std::uint64_t mul_high(std::uint64_t a, std::uint64_t b) noexcept {
  return mul_high_wide(a, b);
}
#else
inline constexpr bool has_wide_multiply = false;

// No 128-bit type: the portable form stands in.
constexpr std::uint64_t mul_high_wide(std::uint64_t a, std::uint64_t b) noexcept {
  return mul_high_portable(a, b);
}

constexpr std::uint64_t mul_high(std::uint64_t a, std::uint64_t b) noexcept {
  return mul_high_portable(a, b);
}
#endif

}  // namespace remtools
