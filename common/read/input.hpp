// Reading the two tokens: the number, stored whole, then the modulus.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <variant>

#include "common/bytes/digit_string.hpp"
#include "common/os/source.hpp"
#include "common/read/failure.hpp"
#include "common/read/mapped_number.hpp"
#include "common/read/outcome.hpp"
#include "common/store/packed_number.hpp"

namespace remtools {

// Owns the number's bytes for its lifetime.
//
// Rules: whitespace (see is_space) is skipped; the number is every following byte up to the
// next whitespace or the end of the input, whatever those bytes are. If the input holds no
// number, the modulus is not read and the number is empty. Otherwise the modulus follows as
// modulus_parser describes, and reading stops as soon as it is decided: nothing after it is
// used, so an open pipe gets its answer at once, and a seekable input is left positioned just
// after the byte that decided the modulus.
//
// A large regular file is mapped rather than copied, and the number is read in place
// (read_mapped); from a pipe, a terminal or anything else the number is packed as it arrives
// (read_packed).
class input {
 public:
  std::optional<failure> read(byte_source& src) noexcept;

  // Where the number is: in a mapping, or packed; exactly one of the two is not null. Before a
  // read, and after one that found no number, it is packed and empty.
  const mapped_number* mapped() const noexcept { return std::get_if<mapped_number>(&number_); }
  const packed_number* packed() const noexcept { return std::get_if<packed_number>(&number_); }

  // 1 while the number is empty, so that any remainder loop may run over it.
  std::int32_t modulus() const noexcept { return modulus_; }

  // A program's remainder loop, over either form of the number; both give the result of its
  // plain per-byte loop over the number's bytes.
  // over_digits gives the result in one pass for bytes that hold no whitespace, and nothing for
  // any others; it may be null.
  struct method {
    std::int32_t (*over_bytes)(const digit_string&, std::int32_t) noexcept;
    std::int32_t (*over_packed)(const packed_number&, std::int32_t) noexcept;
    std::optional<std::int32_t> (*over_digits)(std::span<const char>, std::int32_t) noexcept;
  };

  // The method's result for the number and the modulus. If the number lies in a mapped file
  // that is cut short before the loop is done, the run ends with a read failure instead of a
  // crash or another number's result.
  run_outcome run(const method& m) const noexcept;

  // read(src), then run(m); but a mapped file that holds just the number, the modulus and
  // whitespace, as most do, is read in one pass (read_in_one_pass). Any other file takes the
  // two passes of read and run, with the same results.
  run_outcome read_and_run(byte_source& src, const method& m) noexcept;

 private:
  // Keeps the modulus when there is one; else gives the failure.
  std::optional<failure> keep(const modulus_outcome& modulus) noexcept;

  std::variant<packed_number, mapped_number> number_;
  std::int32_t modulus_ = 1;
};

}  // namespace remtools
