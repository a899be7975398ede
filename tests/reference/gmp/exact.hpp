// The exact references, by GMP's big-number arithmetic.
#pragma once

#include <gmp.h>

#include <cstdint>
#include <string>

namespace testing_support {

// N mod m for a string of digits N.
inline std::uint32_t exact_mod(const std::string& digits, std::uint32_t m) {
  if (digits.empty()) return 0;
  mpz_t n;
  mpz_init_set_str(n, digits.c_str(), 10);
  const auto r = static_cast<std::uint32_t>(mpz_fdiv_ui(n, m));
  mpz_clear(n);
  return r;
}

// 10^e mod m.
inline std::uint32_t exact_pow10_mod(std::uint64_t e, std::uint32_t m) {
  mpz_t p;
  mpz_init(p);
  mpz_ui_pow_ui(p, 10, static_cast<unsigned long>(e));  // e is small
  const auto r = static_cast<std::uint32_t>(mpz_fdiv_ui(p, m));
  mpz_clear(p);
  return r;
}

// floor(a b / 2^64) by exact big-number arithmetic, on hosts of any word size.
inline std::uint64_t exact_mul_high(std::uint64_t a, std::uint64_t b) {
  mpz_t x, y;
  mpz_inits(x, y, nullptr);
  mpz_import(x, 1, 1, sizeof a, 0, 0, &a);
  mpz_import(y, 1, 1, sizeof b, 0, 0, &b);
  mpz_mul(x, x, y);
  mpz_tdiv_q_2exp(x, x, 64);
  std::uint64_t high = 0;
  mpz_export(&high, nullptr, 1, sizeof high, 0, 0, x);
  mpz_clears(x, y, nullptr);
  return high;
}

}  // namespace testing_support
