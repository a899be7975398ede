// Byte classes of the input grammar.
#pragma once

namespace remtools {

// The token separators: space, horizontal tab, line feed, vertical tab, form feed, carriage
// return. Nothing else separates tokens, whatever the locale.
constexpr bool is_space(char c) noexcept {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

constexpr bool is_digit(char c) noexcept {
  return c >= '0' && c <= '9';
}

// What a byte of the number contributes: its code read as a signed byte, minus the code of '0'.
// Digits give 0 ... 9; every other byte gives a value in -176 ... 79.
constexpr int digit_value(char c) noexcept {
  return static_cast<signed char>(c) - '0';
}

}  // namespace remtools
