#include "common/scan.hpp"

#include "common/ascii.hpp"
#include "common/cpu.hpp"
#include "common/eight_digits.hpp"
#if defined(REMTOOLS_HAVE_AVX2)
#include "common/avx2/scan.hpp"
#endif
#if defined(REMTOOLS_HAVE_NEON)
#include "common/neon/scan.hpp"
#endif

namespace remtools {

std::size_t find_nondigit_swar(const char* p, std::size_t n) noexcept {
  std::size_t i = 0;
  while (i + 8 <= n && is_made_of_eight_digits(load_eight_bytes(p + i)))
    i += 8;
  while (i < n && is_digit(p[i]))
    ++i;
  return i;
}

std::size_t find_nondigit(const char* p, std::size_t n) noexcept {
#if defined(REMTOOLS_HAVE_NEON)
  return find_nondigit_neon(p, n);
#elif defined(REMTOOLS_HAVE_AVX2)
  return cpu_has_avx2() ? find_nondigit_avx2(p, n) : find_nondigit_swar(p, n);
#else
  return find_nondigit_swar(p, n);
#endif
}

run_summary summarize_run(const char* p, std::size_t from, std::size_t to) noexcept {
  run_summary s;
  for (std::size_t i = from; i < to; ++i) {
    i += find_nondigit(p + i, to - i);
    if (i == to) break;
    if (is_space(p[i])) {
      s.end = i;
      break;
    }
    if (s.first_other == run_summary::none) s.first_other = i;
    s.last_other = i;
  }
  return s;
}

std::size_t count_trailing_digits(const char* p, std::size_t n) noexcept {
  std::size_t k = 0;
  while (k < n && is_digit(p[n - 1 - k]))
    ++k;
  return k;
}

}  // namespace remtools
