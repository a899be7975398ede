// Shared by the tests: exact references and generated inputs.
#pragma once

#include <gmp.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "common/digit_string.hpp"
#include "common/reducer.hpp"

namespace testing_support {

// N mod m for a string of digits N, by exact big-number arithmetic.
inline std::uint32_t exact_mod(const std::string& digits, std::uint32_t m) {
  if (digits.empty()) return 0;
  mpz_t n;
  mpz_init_set_str(n, digits.c_str(), 10);
  const auto r = static_cast<std::uint32_t>(mpz_fdiv_ui(n, m));
  mpz_clear(n);
  return r;
}

inline std::string random_digits(std::mt19937_64& rng, std::size_t n) {
  std::string s(n, '0');
  for (char& c : s)
    c = static_cast<char>('0' + rng() % 10);
  return s;
}

// Moduli at the edges: the smallest, the powers of two and ten, the bounds of the 32-bit loops
// (10 |b| - 1 <= 2^31 - 1 for leftrem, one more for rightrem), and the ends of the range.
inline const std::vector<std::int32_t>& edge_moduli() {
  static const std::vector<std::int32_t> m = {
      1,          -1,         2,           -2,        3,          7,         10,
      -10,        16,         97,          1000,      65536,      99999989,  100000000,
      214748363,  214748364,  -214748364,  214748365, -214748365, 214748366, 1073741824,
      2147483646, 2147483647, -2147483647, INT32_MIN};
  return m;
}

inline remtools::digit_string view(const std::string& s) {
  return remtools::digit_string::classify({s.data(), s.size()});
}

}  // namespace testing_support
