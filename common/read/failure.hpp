// Why a run ends without a result line.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace remtools {

enum class fault {
  missing_modulus,       // the input ends after the number
  invalid_modulus,       // the token after the number is not a sign and decimal digits
  modulus_out_of_range,  // outside -2147483648 ... 2147483647
  modulus_is_zero,
  cannot_read,    // read(2) failed; `error_number` holds errno
  out_of_memory,  // the number did not fit in memory
  cannot_write,   // the result line could not be written; `error_number` holds errno
};

// The first bytes of a rejected modulus token, kept raw; escaping is the report's business.
// `cut` says that more of the token had arrived than the excerpt holds.
struct token_excerpt {
  static constexpr std::size_t capacity = 40;
  std::array<char, capacity> bytes{};
  std::size_t size = 0;
  bool cut = false;

  bool full() const noexcept { return size == capacity; }
  void push(char c) noexcept {
    if (size < capacity) bytes[size++] = c;
  }
  std::string_view view() const noexcept { return {bytes.data(), size}; }
};

struct failure {
  fault what;
  int error_number = 0;
  token_excerpt token{};
};

}  // namespace remtools
