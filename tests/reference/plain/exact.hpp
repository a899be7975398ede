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

}  // namespace testing_support
