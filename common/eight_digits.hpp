// SWAR helpers for eight ASCII bytes loaded as one little-endian word.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "common/builtins.hpp"

namespace remtools {

// The eight bytes at `p`, the first in the lowest byte of the word.
inline std::uint64_t load_eight_bytes(const char* p) noexcept {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::big) v = byte_swap(v);
  return v;
}

// True when all eight bytes are '0' ... '9'. A byte passes when its high nibble is 3 and adding
// 6 keeps it there; a carry out of a lower byte can only come from a byte that already failed.
constexpr bool is_made_of_eight_digits(std::uint64_t v) noexcept {
  return ((v & 0xF0F0F0F0F0F0F0F0) | (((v + 0x0606060606060606) & 0xF0F0F0F0F0F0F0F0) >> 4)) ==
         0x3333333333333333;
}

// Value of eight digits, the first byte most significant; precondition:
// is_made_of_eight_digits(v). Result below 10^8.
constexpr std::uint32_t parse_eight_digits_unrolled(std::uint64_t v) noexcept {
  constexpr std::uint64_t mask = 0x000000FF000000FF;
  constexpr std::uint64_t mul1 = 100 + (1000000ULL << 32);
  constexpr std::uint64_t mul2 = 1 + (10000ULL << 32);
  v -= 0x3030303030303030;
  v = (v * 10) + (v >> 8);  // pairs of digits, 0 ... 99, in alternate bytes
  v = (((v & mask) * mul1) + (((v >> 16) & mask) * mul2)) >> 32;  // wraps on purpose
  return static_cast<std::uint32_t>(v);
}

}  // namespace remtools
