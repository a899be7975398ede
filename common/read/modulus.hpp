// The modulus token, parsed as its bytes arrive.
#pragma once

#include <cstdint>
#include <optional>

#include "common/read/failure.hpp"

namespace remtools {

// Grammar: whitespace, then an optional '+' or '-', then decimal digits (any number of leading
// zeros; no base prefix, no grouping). The number ends at the first byte that cannot continue
// it; that byte and all after it are never used. The value must be a non-zero 32-bit integer.
//
// Feed bytes as they arrive until decided(); at the end of the input call finish(). A token is
// refused as soon as it is known to be wrong: at the first byte that cannot start or continue
// it, or at the digit that takes it out of range. The excerpt for the message then holds the
// token up to that point and what else of it came in the same piece, up to whitespace or 40
// bytes, so a refusal never waits for more input. In the excerpt of an out-of-range token, two
// or more leading zeros are cut to "0...", so that it shows the digits that make it wrong; a
// token of which more had arrived than the excerpt holds is marked as cut, and the byte that
// shows it is looked at, not consumed.
class modulus_parser {
 public:
  // Consumes bytes from [p, end) and returns where it stopped: at `end`, at the byte that ended
  // a number, or just past the last byte taken into a refused token's excerpt.
  const char* feed(const char* p, const char* end) noexcept;
  void finish() noexcept;
  bool decided() const noexcept { return state_ == state::done; }

  // Valid once decided(): the modulus, or why there is none.
  std::int32_t value() const noexcept { return value_; }
  std::optional<failure> refusal() const noexcept {
    if (!fault_) return std::nullopt;
    return failure{*fault_, 0, token_};
  }

 private:
  enum class state { space, sign, digits, excerpt, done };

  void start_token(char c) noexcept;
  void take_digit(char c) noexcept;
  void end_of_number() noexcept;
  void reject(fault what, char c) noexcept;
  void keep(char c) noexcept;

  state state_ = state::space;
  bool negative_ = false;
  std::uint64_t magnitude_ = 0;  // at most 2^31 while the token is accepted
  bool leading_zeros_ = false;   // more than one zero began the digits
  std::int32_t value_ = 0;
  token_excerpt token_{};
  std::optional<fault> fault_;
};

}  // namespace remtools
