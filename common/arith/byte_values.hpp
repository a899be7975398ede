// The value of bytes of any codes read as one number, each byte of its digit_value.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/arith/eight_digits.hpp"
#include "common/arith/reducer.hpp"

namespace remtools {

// The value mod m of the n bytes at p as a number of their own: the sum of each byte's value
// (code - '0', -176 ... 79 for a signed code) times its power of ten, reduced into [0, m). Each
// byte goes in as its value plus 176 (parse_eight_offset_values), sixteen at a time as
// U = U_hi 10^8 + U_lo < 2^32 10^8 < 2^59, with -176 (10^16 - 1) / 9 mod m beside it to take the
// offsets back: x (10^16 mod m) + U + m < 2^62 + 2^59 + 2^31 never wraps. The blocks of sixteen
// go as four chains over the four quarters of them side by side, so that their reductions
// overlap; the last n % 64 bytes by eight and then one at a time.
inline std::uint64_t value_of_bytes(const char* p, std::size_t n, const reducer& red) noexcept {
  constexpr std::size_t chains = 4;
  constexpr std::uint64_t eight_ones = 11111111;
  const std::uint64_t m = red.modulus();
  const auto sixteen = [](const char* at) noexcept {
    return std::uint64_t{parse_eight_offset_values(load_eight_bytes(at))} * 100000000 +
           parse_eight_offset_values(load_eight_bytes(at + 8));
  };
  const std::uint64_t word_offset = m - red.reduce(176 * eight_ones);
  const std::uint64_t block_offset =
      m - red.multiply(red.reduce(176 * eight_ones), red.reduce(100000001));
  const std::uint64_t byte_offset = m - red.reduce(176);
  const std::size_t quarter = n / 16 / chains;
  std::uint64_t x = 0;
  std::size_t i = 0;
  if (quarter != 0) {
    const std::uint64_t step = red.pow10(16);
    std::uint64_t c[chains] = {};
    for (std::size_t j = 0; j < quarter; ++j) {
      for (std::size_t k = 0; k < chains; ++k)
        c[k] = red.reduce(c[k] * step + sixteen(p + 16 * (k * quarter + j)) + block_offset);
    }
    const std::uint64_t joint = red.pow10(16 * std::uint64_t{quarter});
    for (std::size_t k = 0; k < chains; ++k)
      x = red.reduce(red.multiply(x, joint) + c[k]);
    i = 16 * chains * quarter;
  }
  const std::uint64_t word_step = red.pow10(8);
  for (; i + 8 <= n; i += 8)
    x = red.reduce(x * word_step + parse_eight_offset_values(load_eight_bytes(p + i)) +
                   word_offset);
  for (; i < n; ++i) {
    const auto u = static_cast<std::uint64_t>(static_cast<unsigned char>(p[i]) ^ 0x80);
    x = red.reduce(x * 10 + u + byte_offset);
  }
  return x;
}

}  // namespace remtools
