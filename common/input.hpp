// Reading the two tokens: the number, stored whole, then the modulus.
#pragma once

#include <cstdint>
#include <optional>

#include "common/buffer.hpp"
#include "common/digit_string.hpp"
#include "common/failure.hpp"
#include "common/source.hpp"

namespace remtools {

// Owns the number's bytes for its lifetime.
//
// Rules: whitespace (see is_space) is skipped; the number is every following byte up to the
// next whitespace or the end of the input, whatever those bytes are. If the input holds no
// number, the modulus is not read and the number is empty. Otherwise the modulus follows as
// modulus_parser describes, and reading stops as soon as it is decided: nothing after it is
// read, so an open pipe gets its answer at once.
class input {
 public:
  std::optional<failure> read(byte_source& src) noexcept;

  const digit_string& number() const noexcept { return number_; }
  // 1 while the number is empty, so that any remainder loop may run over it.
  std::int32_t modulus() const noexcept { return modulus_; }

 private:
  std::optional<failure> read_number(byte_source& src, bool& at_end) noexcept;
  std::optional<failure> read_modulus(byte_source& src, std::size_t from, bool at_end) noexcept;

  byte_buffer buffer_;
  std::size_t filled_ = 0;
  digit_string number_;
  std::int32_t modulus_ = 1;
};

}  // namespace remtools
