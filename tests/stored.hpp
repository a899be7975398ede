// The number as the reader stored it, back as bytes, whichever form it is kept in.
#pragma once

#include <array>
#include <string>

#include "common/input.hpp"
#include "common/packed.hpp"

namespace testing_support {

// The bytes that `a` holds, as they came.
inline std::string bytes_of(const remtools::packed_number& a) {
  std::string s;
  std::array<char, remtools::packed_number::block_size> scratch;
  remtools::packed_number::walker at(a, 0);
  for (std::size_t k = 0; k < a.blocks(); ++k, at.next()) {
    const auto b = at.bytes(scratch);
    s.append(b.data(), b.size());
  }
  s.append(a.tail().data(), a.tail().size());
  return s;
}

// The number that `in` has read, as its bytes, whichever form it is kept in.
inline std::string number_bytes(const remtools::input& in) {
  if (in.is_mapped()) return {in.mapped_number().bytes().data(), in.mapped_number().size()};
  return bytes_of(in.packed());
}

}  // namespace testing_support
