// Remainders by a fixed divisor without a hardware division.
#pragma once

#include <cstdint>

#include "common/arith/mul_high.hpp"

namespace remtools {

// |b| for every 32-bit b, -2^31 included.
constexpr std::uint32_t magnitude(std::int32_t b) noexcept {
  return b < 0 ? 0u - static_cast<std::uint32_t>(b) : static_cast<std::uint32_t>(b);
}

// Barrett reduction by a divisor m in 1 ... 2^31, computed once and applied many times.
//
// With M = floor((2^64 - 1) / m), write 2^64 - 1 = M m + s with 0 <= s < m. For every
// x in [0, 2^64), x M / 2^64 = x / m - x (1 + s) / (m 2^64), and the subtracted term is below 1,
// so q = floor(x M / 2^64) is floor(x / m) or one less: x - q m lies in [0, 2m).
class reducer {
 public:
  explicit constexpr reducer(std::uint32_t m) noexcept : m_(m), inverse_(UINT64_MAX / m) {}

  constexpr std::uint32_t modulus() const noexcept { return m_; }

  // Congruent to x modulo m, in [0, 2m), for every x in [0, 2^64). Below 2^32.
  constexpr std::uint64_t reduce_lazy(std::uint64_t x) const noexcept {
    const std::uint64_t q = mul_high(x, inverse_);
    return x - q * m_;
  }

  // x mod m, for every x in [0, 2^64).
  constexpr std::uint64_t reduce(std::uint64_t x) const noexcept {
    const std::uint64_t r = reduce_lazy(x);
    return r >= m_ ? r - m_ : r;
  }

  // (a * c) mod m for a, c below 2^32.
  constexpr std::uint64_t multiply(std::uint64_t a, std::uint64_t c) const noexcept {
    return reduce(a * c);
  }

  // 10^e mod m.
  constexpr std::uint64_t pow10(std::uint64_t e) const noexcept {
    std::uint64_t result = reduce(1);
    std::uint64_t base = reduce(10);
    for (; e != 0; e >>= 1) {
      if (e & 1) result = multiply(result, base);
      base = multiply(base, base);
    }
    return result;
  }

 private:
  std::uint32_t m_;
  std::uint64_t inverse_;
};

}  // namespace remtools
