// The number as the reader stored it, back as bytes, whichever form it is kept in.
#pragma once

#include <array>
#include <string>
#include <utility>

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

// The number that `in` has read, as its bytes, whichever form it is kept in; a mapped number
// whose file was cut short gives none.
inline std::string number_bytes(const remtools::input& in) {
  if (!in.is_mapped()) return bytes_of(in.packed());
  std::string s;
  auto copy = [&](const remtools::digit_string& a) noexcept {
    s.assign(a.bytes().data(), a.size());
  };
  if (in.over_mapped_number(copy)) return {};
  return s;
}

// The runs of digits at both ends of a mapped number, as the reader counted them.
inline std::pair<std::size_t, std::size_t> mapped_runs(const remtools::input& in) {
  std::pair<std::size_t, std::size_t> runs{};
  auto count = [&](const remtools::digit_string& a) noexcept {
    runs = {a.leading_digits(), a.trailing_digits()};
  };
  in.over_mapped_number(count);
  return runs;
}

}  // namespace testing_support
