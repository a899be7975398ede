/*
 * Decides the modulus one byte at a time with a state machine, so a token may be split between
 * calls at any point. feed dispatches on state_ and the helpers move it on: through sign or digits
 * to done, or through excerpt once a fault is set. Digits that run up to the end of a piece stay
 * undecided, since more may follow, until finish settles them.
 */
#include "common/read/modulus.hpp"

#include "common/bytes/ascii.hpp"

namespace remtools {
namespace {

constexpr std::uint64_t two_to_31 = std::uint64_t{1} << 31;

}  // namespace

void modulus_parser::start_token(char c) noexcept {
  if (c == '+' || c == '-') {
    token_.push(c);
    negative_ = c == '-';
    state_ = state::sign;
  } else if (is_digit(c)) {
    take_digit(c);
  } else {
    reject(fault::invalid_modulus, c);
  }
}

void modulus_parser::take_digit(char c) noexcept {
  if (magnitude_ == 0 && c == '0') {
    // Only the first zero goes into the excerpt; "..." stands for the rest.
    if (state_ == state::digits) {
      leading_zeros_ = true;
    } else {
      token_.push(c);
      state_ = state::digits;
    }
    return;
  }
  // Happens once per token, since the digit added below makes magnitude_ non-zero: "007" leaves
  // "0...7" in the excerpt.
  if (magnitude_ == 0 && leading_zeros_) {
    for (const char dot : {'.', '.', '.'})
      token_.push(dot);
  }
  token_.push(c);
  magnitude_ = magnitude_ * 10 + static_cast<std::uint64_t>(c - '0');
  state_ = state::digits;
  // Checking after every digit keeps the earlier magnitude at 2^31 or less, so the multiplication
  // by ten cannot overflow 64 bits. "-2147483648" passes, while the same digits without the minus
  // are refused at the final 8.
  if (magnitude_ > (negative_ ? two_to_31 : two_to_31 - 1)) {
    fault_ = fault::modulus_out_of_range;
    state_ = token_.full() ? state::done : state::excerpt;
  }
}

void modulus_parser::end_of_number() noexcept {
  state_ = state::done;
  if (magnitude_ == 0) {
    fault_ = fault::modulus_is_zero;
  } else {
    // Negated in 64 bits because 2^31 does not fit in 32 signed bits, though -2^31 does.
    const auto v = static_cast<std::int64_t>(magnitude_);
    value_ = static_cast<std::int32_t>(negative_ ? -v : v);
  }
}

void modulus_parser::reject(fault what, char c) noexcept {
  fault_ = what;
  state_ = state::excerpt;
  keep(c);
}

void modulus_parser::keep(char c) noexcept {
  if (is_space(c) || token_.full()) {
    state_ = state::done;
    return;
  }
  token_.push(c);
  if (token_.full()) state_ = state::done;
}

const char* modulus_parser::feed(const char* p, const char* end) noexcept {
  while (p != end && state_ != state::done) {
    const char c = *p++;
    switch (state_) {
      case state::space:
        if (!is_space(c)) start_token(c);
        break;
      case state::sign:
        if (is_digit(c)) {
          take_digit(c);
        } else {
          reject(fault::invalid_modulus, c);
        }
        break;
      case state::digits:
        if (is_digit(c)) {
          take_digit(c);
        } else {
          end_of_number();
          --p;  // the byte after a number is not part of it
        }
        break;
      case state::excerpt:
        keep(c);
        break;
      case state::done:
        break;
    }
  }
  // A refused token is reported with what has arrived of it.
  if (state_ == state::excerpt) state_ = state::done;
  if (fault_ && token_.full() && p != end && !is_space(*p)) token_.cut = true;
  return p;
}

// A token already decided keeps its outcome, as no branch matches done.
void modulus_parser::finish() noexcept {
  if (state_ == state::space) fault_ = fault::missing_modulus;
  if (state_ == state::sign) fault_ = fault::invalid_modulus;
  if (state_ == state::digits) end_of_number();
  state_ = state::done;
}

}  // namespace remtools
