// The number as the reader stored it, back as bytes, whichever form it is kept in.
#pragma once

#include <array>
#include <string>
#include <utility>

#include "common/read/input.hpp"
#include "common/store/packed_number.hpp"

namespace testing_support {

// The bytes that `a` holds, as they came.
inline std::string bytes_of(const remtools::packed_number& a) {
  using remtools::packed_number;
  std::string s;
  std::array<char, packed_number::block_size> scratch;
  for (packed_number::run u = a.first_run(); u.count != 0; u = a.run_after(u)) {
    if (!u.packed) {
      s.append(u.bytes().data(), u.bytes().size());
      continue;
    }
    for (std::size_t k = 0; k < u.count; ++k) {
      remtools::unpack_block(u.words().data() + k * packed_number::block_words, scratch.data());
      s.append(scratch.data(), scratch.size());
    }
  }
  s.append(a.tail().data(), a.tail().size());
  return s;
}

// The number that `in` has read, as its bytes, whichever form it is kept in; a mapped number
// whose file was cut short gives none.
inline std::string number_bytes(const remtools::input& in) {
  if (const remtools::packed_number* packed = in.packed()) return bytes_of(*packed);
  std::string s;
  auto copy = [&](const remtools::digit_string& a) noexcept {
    s.assign(a.bytes().data(), a.size());
  };
  if (in.mapped()->over_number(copy)) return {};
  return s;
}

// The runs of digits at both ends of a mapped number, as the reader counted them.
inline std::pair<std::size_t, std::size_t> mapped_runs(const remtools::input& in) {
  std::pair<std::size_t, std::size_t> runs{};
  auto count = [&](const remtools::digit_string& a) noexcept {
    runs = {a.leading_digits(), a.trailing_digits()};
  };
  if (const remtools::mapped_number* mapped = in.mapped()) mapped->over_number(count);
  return runs;
}

}  // namespace testing_support
