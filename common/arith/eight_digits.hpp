// SWAR helpers for eight ASCII bytes loaded as one little-endian word.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/machine/builtins.hpp"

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

// Value of eight bytes of value 0 ... 79 (codes '0' ... 127, digit_value), the first most
// significant: the sum of v_i 10^(7 - i), at most 79 * 11111111 < 2^30. Precondition: every byte
// is '0' ... 127, so that taking '0' off borrows across no byte. Each stage doubles the width of
// its fields: pairs p_k = 10 v_2k + v_2k+1 <= 869 in 16 bits, then the products by 10^6 and 100,
// 10^4 and 1 put 10^6 p0 + 10^4 p1 + 100 p2 + p3 <= 869 * 1010101 < 2^30 in the high 32 bits,
// with no carry from the low ones, 100 p0 + p1 < 2^17.
constexpr std::uint32_t parse_eight_values_unrolled(std::uint64_t v) noexcept {
  constexpr std::uint64_t bytes = 0x00FF00FF00FF00FF;
  constexpr std::uint64_t pairs = 0x0000FFFF0000FFFF;
  constexpr std::uint64_t mul1 = 100 + (1000000ULL << 32);
  constexpr std::uint64_t mul2 = 1 + (10000ULL << 32);
  v -= 0x3030303030303030;
  v = (v & bytes) * 10 + ((v >> 8) & bytes);
  v = (((v & pairs) * mul1) + (((v >> 16) & pairs) * mul2)) >> 32;  // wraps on purpose
  return static_cast<std::uint32_t>(v);
}

// The sum of (v_i + 176) 10^(7 - i) over eight bytes of any codes, v_i = digit_value of byte i
// (-176 ... 79), the first most significant: each term is the byte's signed code plus 128, its
// bits with the top one flipped, in 0 ... 255, so the sum is at most 255 * 11111111 < 2^32.
// Pairs 10 u_2k + u_2k+1 <= 2805 in 16-bit fields, then quadruples <= 283305 in 32-bit ones.
constexpr std::uint32_t parse_eight_offset_values(std::uint64_t v) noexcept {
  constexpr std::uint64_t byte_fields = 0x00FF00FF00FF00FF;
  constexpr std::uint64_t pair_fields = 0x0000FFFF0000FFFF;
  v ^= 0x8080808080808080;
  v = (v & byte_fields) * 10 + (v >> 8 & byte_fields);
  v = (v & pair_fields) * 100 + (v >> 16 & pair_fields);
  return static_cast<std::uint32_t>((v & 0xFFFFFFFF) * 10000 + (v >> 32));
}

// The high bit of each byte of v whose value is negative (a code below '0', or above 127 as a
// signed byte), and no other bit: a byte above 127 has it already, and any other one keeps it,
// with its high bit set, when taking '0' off leaves that bit set; no byte borrows from the next.
constexpr std::uint64_t negative_value_bytes(std::uint64_t v) noexcept {
  constexpr std::uint64_t high_bits = 0x8080808080808080;
  return (v & high_bits) | (~((v | high_bits) - 0x3030303030303030) & high_bits);
}

// How many bytes of v are of negative value: the flags of negative_value_bytes moved to the low
// bit of each byte and summed into the top byte by the multiplication.
constexpr unsigned count_negative_value_bytes(std::uint64_t v) noexcept {
  return static_cast<unsigned>(((negative_value_bytes(v) >> 7) * 0x0101010101010101) >> 56);
}

// How many bytes of negative value the whole words of the n bytes at p hold; the last n % 8
// bytes are not looked at.
inline std::size_t count_negative_values_in_words(const char* p, std::size_t n) noexcept {
  std::size_t negative = 0;
  for (std::size_t j = 0; j + 8 <= n; j += 8)
    negative += count_negative_value_bytes(load_eight_bytes(p + j));
  return negative;
}

}  // namespace remtools
