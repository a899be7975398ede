// A block's sum that may pass 2^64: the contract between rightrem's loop and its kernels for
// bytes of value 0 ... 79.
#pragma once

#include <cstdint>

namespace rightrem {

// The sum high * 2^32 + low, each part below 2^35: eight partial sums, each below 2^64, split
// into their high and low 32 bits and added up by halves.
struct wide_sum {
  std::uint64_t high;
  std::uint64_t low;
};

}  // namespace rightrem
