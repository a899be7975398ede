// The value of bytes of any codes read as one number, each byte of its digit_value.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/arith/eight_digits.hpp"
#include "common/arith/reducer.hpp"

namespace remtools {

// The value mod m of the n bytes at p as a number of their own: the sum of each byte's value
// (code - '0', -176 ... 79 for a signed code) times its power of ten, reduced into [0, m). Each
// word of eight goes in by parse_eight_offset_values, below 2^32, with
// -176 * 11111111 mod m beside it to take the offsets back: x (10^8 mod m) + both < 2^62 + 2^33
// never wraps. The words go as four chains over the four quarters of the words side by side,
// so that their reductions overlap; the last n % 8 bytes one at a time.
inline std::uint64_t value_of_bytes(const char* p, std::size_t n, const reducer& red) noexcept {
  constexpr std::size_t chains = 4;
  const std::uint64_t m = red.modulus();
  const std::uint64_t step = red.pow10(8);
  const std::uint64_t word_offset = m - red.reduce(176 * std::uint64_t{11111111});
  const std::uint64_t byte_offset = m - red.reduce(176);
  const std::size_t words = n / 8;
  const std::size_t quarter = words / chains;
  std::uint64_t x = 0;
  std::size_t i = 0;
  if (quarter != 0) {
    std::uint64_t c[chains] = {};
    for (std::size_t j = 0; j < quarter; ++j) {
      for (std::size_t k = 0; k < chains; ++k) {
        const std::uint64_t w = load_eight_bytes(p + 8 * (k * quarter + j));
        c[k] = red.reduce(c[k] * step + parse_eight_offset_values(w) + word_offset);
      }
    }
    const std::uint64_t joint = red.pow10(8 * std::uint64_t{quarter});
    for (std::size_t k = 0; k < chains; ++k)
      x = red.reduce(red.multiply(x, joint) + c[k]);
    i = 8 * chains * quarter;
  }
  for (; i + 8 <= n; i += 8)
    x = red.reduce(x * step + parse_eight_offset_values(load_eight_bytes(p + i)) + word_offset);
  for (; i < n; ++i) {
    const auto u = static_cast<std::uint64_t>(static_cast<unsigned char>(p[i]) ^ 0x80);
    x = red.reduce(x * 10 + u + byte_offset);
  }
  return x;
}

}  // namespace remtools
