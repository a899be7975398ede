// Bytes of value 0 ... 79 through the kernels: the runs of digits by the digit kernels, the rest
// by the kernels that take values 0 ... 79 directly.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/arith/reducer.hpp"
#include "common/bytes/scan.hpp"

namespace remtools {

// A byte of code '0' ... 127 has the value v = code - '0' in 0 ... 79 (digit_value), and a
// string of such bytes the sum of each v times its power of ten.
//
// The value mod m of the units * unit bytes at p, each of value 0 ... 79, as a number of their
// own, where digits(q, k) gives that of k units of digits at q and digits.values(q, k) that of
// k units of bytes of value 0 ... 79, both below m. The whole units of digits before the next
// other byte go to digits() at once, looked for at most `ahead` bytes on so that they are still
// in cache; from the unit that holds the other byte, a window of `window` bytes (a multiple of
// unit) goes to values().
template <std::size_t window, class Digits>
std::uint64_t values_in_windows(const char* p, std::size_t units, std::size_t unit,
                                const reducer& red, const Digits& digits) noexcept {
  constexpr std::size_t ahead = std::size_t{64} << 10;
  const std::size_t per_window = window / unit;
  const std::uint64_t window_step = red.pow10(window);
  std::uint64_t r = 0;
  while (units != 0) {
    const std::size_t look = units * unit < ahead ? units * unit : ahead;
    if (const std::size_t run = find_nondigit(p, look) / unit; run != 0) {
      r = red.reduce(red.multiply(r, red.pow10(run * unit)) + digits(p, run));
      p += run * unit;
      units -= run;
      continue;
    }
    const std::size_t k = units < per_window ? units : per_window;
    const std::size_t n = k * unit;
    const std::uint64_t v = digits.values(p, k);
    r = red.reduce(red.multiply(r, k == per_window ? window_step : red.pow10(n)) + v);
    p += n;
    units -= k;
  }
  return r;
}

}  // namespace remtools
