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
  mpz_ui_pow_ui(p, 10, e);
  const auto r = static_cast<std::uint32_t>(mpz_fdiv_ui(p, m));
  mpz_clear(p);
  return r;
}

}  // namespace testing_support
