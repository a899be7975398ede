// The exact references where GMP is missing: schoolbook long division, one digit at a time,
// in 64-bit arithmetic with the hardware's division. For a 32-bit modulus every step is exact:
// r < m <= 2^32, so 10 r + 9 < 2^36.
#pragma once

#include <cstdint>
#include <string>

namespace testing_support {

// N mod m for a string of digits N.
inline std::uint32_t exact_mod(const std::string& digits, std::uint32_t m) {
  std::uint64_t r = 0;
  for (const char c : digits)
    r = (r * 10 + static_cast<std::uint64_t>(c - '0')) % m;
  return static_cast<std::uint32_t>(r);
}

// 10^e mod m.
inline std::uint32_t exact_pow10_mod(std::uint64_t e, std::uint32_t m) {
  std::uint64_t r = 1 % m;
  for (std::uint64_t i = 0; i < e; ++i)
    r = r * 10 % m;
  return static_cast<std::uint32_t>(r);
}

// floor(a b / 2^64), schoolbook on 16-bit digits: 16 products of at most 32 bits, each column
// summed in 64 bits.
inline std::uint64_t exact_mul_high(std::uint64_t a, std::uint64_t b) {
  std::uint64_t column[8] = {};
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j)
      column[i + j] += ((a >> (16 * i)) & 0xffff) * ((b >> (16 * j)) & 0xffff);
  }
  std::uint64_t carry = 0;
  std::uint64_t high = 0;
  for (int k = 0; k < 8; ++k) {
    carry += column[k];
    if (k >= 4) high |= (carry & 0xffff) << (16 * (k - 4));
    carry >>= 16;
  }
  return high;
}

}  // namespace testing_support
