// Shared by the tests: exact references and generated inputs.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "common/digit_string.hpp"
#include "common/reducer.hpp"
#include "exact.hpp"  // exact_mod and exact_pow10_mod, from reference/gmp or reference/plain

namespace testing_support {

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
