// Shared by the tests: exact references and generated inputs.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "common/arith/reducer.hpp"
#include "common/bytes/digit_string.hpp"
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

// Bytes other than digits that a number may mix in: of value 10 ... 79 (letters and the other
// codes ':' ... 127), of negative value (signs, points, NUL, bytes above 127), or any at all.
enum class other_kind { letters, negative, any };

inline char other_byte(std::mt19937_64& rng, other_kind kind) {
  static const char negative[] = {'-', '+', '.', '\0', '/', ' ', '\x01', '\x80', '\xef', '\xff'};
  switch (kind) {
    case other_kind::letters:
      return static_cast<char>(':' + rng() % (128 - ':'));
    case other_kind::negative:
      return negative[rng() % sizeof negative];
    case other_kind::any:
      break;
  }
  char c;
  do
    c = static_cast<char>(rng());
  while (c >= '0' && c <= '9');
  return c;
}

// n random digits, each byte with the chance one in `every` another of `kind`.
inline std::string mixed_digits(std::mt19937_64& rng, std::size_t n, other_kind kind,
                                std::size_t every) {
  std::string s = random_digits(rng, n);
  for (char& c : s) {
    if (rng() % every == 0) c = other_byte(rng, kind);
  }
  return s;
}

inline remtools::digit_string view(const std::string& s) {
  return remtools::digit_string::classify({s.data(), s.size()});
}

}  // namespace testing_support
