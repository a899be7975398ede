// GMP, for comparison only: mpz_set_str on the whole number, then one division.
#include <gmp.h>

#include <cstdio>
#include <iostream>
#include <string>

int main() {
  std::string a;
  unsigned long b;
  std::cin >> a >> b;
  mpz_t n;
  mpz_init(n);
  if (mpz_set_str(n, a.c_str(), 10) != 0) return 1;
  std::printf("%lu\n", mpz_fdiv_ui(n, b));
  mpz_clear(n);
  return 0;
}
