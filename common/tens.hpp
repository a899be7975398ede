// Bytes of value 0 ... 79 as two strings of digits, so that the digit kernels can take them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/reducer.hpp"
#include "common/scan.hpp"

namespace remtools {

// A byte of code '0' ... 127 has the value v = code - '0' in 0 ... 79 (digit_value). A string
// of such bytes has the value of the digits v % 10 plus ten times that of the digits v / 10,
// each string as long as the bytes: the value of units + 10 * tens.
//
// Writes units[i] = '0' + v % 10 and tens[i] = '0' + v / 10 for the n bytes at p, eight at a
// time. Preconditions: n is a multiple of 8; every byte is '0' ... 127. Every step works within
// each byte or 16-bit field of the word, so byte order plays no part: a field's v * 205 is below
// 80 * 205 < 2^16, and v * 205 / 2^11 = v / 10 + v / 10240, where v / 10240 < 0.008 stays below
// the 0.1 by which v / 10 lies under the next integer, so its floor is floor(v / 10).
inline void split_tens_swar(const char* p, std::size_t n, char* units, char* tens) noexcept {
  constexpr std::uint64_t zeros = 0x3030303030303030;
  constexpr std::uint64_t fields = 0x00ff00ff00ff00ff;
  constexpr std::uint64_t three_bits = 0x0007000700070007;
  for (std::size_t i = 0; i < n; i += 8) {
    std::uint64_t x;
    std::memcpy(&x, p + i, sizeof x);
    x -= zeros;  // no byte is below '0', so no borrow crosses bytes
    const std::uint64_t even = (((x & fields) * 205) >> 11) & three_bits;
    const std::uint64_t odd = ((((x >> 8) & fields) * 205) >> 11) & three_bits;
    const std::uint64_t t = even | odd << 8;
    const std::uint64_t u = x - t * 10 + zeros;  // 10 t <= v in each byte: no borrow
    const std::uint64_t d = t + zeros;
    std::memcpy(units + i, &u, sizeof u);
    std::memcpy(tens + i, &d, sizeof d);
  }
}

// The same by the fastest kernel this build and this CPU run.
void split_tens(const char* p, std::size_t n, char* units, char* tens) noexcept;

// The value mod m of the units * unit bytes at p, each of value 0 ... 79, as a number of their
// own, where digits(q, k) gives that of k units of digits at q, below m. The whole units of
// digits before the next other byte go to digits() at once, looked for at most `ahead` bytes on
// so that they are still in cache; from the unit that holds the other byte, a window of `window`
// bytes (a multiple of unit and of 8) is split into its units and tens, both folded by digits()
// and joined as units + 10 * tens.
template <std::size_t window, class Digits>
std::uint64_t values_in_windows(const char* p, std::size_t units, std::size_t unit,
                                const reducer& red, const Digits& digits) noexcept {
  constexpr std::size_t ahead = std::size_t{64} << 10;
  const std::size_t per_window = window / unit;
  const std::uint64_t window_step = red.pow10(window);
  const std::uint64_t ten = red.reduce(10);
  alignas(64) char low[window];
  alignas(64) char high[window];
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
    split_tens(p, n, low, high);
    const std::uint64_t v = red.reduce(digits(low, k) + red.multiply(digits(high, k), ten));
    r = red.reduce(red.multiply(r, k == per_window ? window_step : red.pow10(n)) + v);
    p += n;
    units -= k;
  }
  return r;
}

}  // namespace remtools
