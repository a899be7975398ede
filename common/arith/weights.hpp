// The weights of equal units of digits read as one number: powers of ten reduced by the modulus.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/arith/reducer.hpp"

namespace remtools {

// weights[i] = 10^(step (count - 1 - i)) mod m for i < count: in memory order, the last unit
// of `step` digits weighs 1. Returns 10^(step count) mod m, the weight of the next `count`
// units before them.
inline std::uint64_t fill_weights(std::uint64_t* weights, std::size_t count, std::size_t step,
                                  const reducer& red) noexcept {
  const std::uint64_t unit = red.pow10(step);
  std::uint64_t w = red.reduce(1);
  for (std::size_t i = count; i-- > 0;) {
    weights[i] = w;
    w = red.multiply(w, unit);
  }
  return w;
}

}  // namespace remtools
