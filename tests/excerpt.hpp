// The widest excerpt of a refused modulus, and how a diagnostic shows it.
#pragma once

#include <cstdio>
#include <string>

#include "common/read/failure.hpp"

namespace testing_support {

// Forty bytes that each need the \\xHH form, the widest the excerpt can show.
inline std::string longest_escaped_token() {
  std::string token = "\x01\x1b\x7f\x80\x9b\xc0\xdf\xff";
  for (int c = 0xe0; token.size() < remtools::token_excerpt::capacity; ++c)
    token.push_back(static_cast<char>(c));
  return token;
}

inline std::string escaped(const std::string& token) {
  std::string text;
  for (const char c : token) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned char>(c));
    text += hex;
  }
  return text;
}

}  // namespace testing_support
