// Finding the first byte of a run that is not a decimal digit.
#pragma once

#include <cstddef>

namespace remtools {

// Index of the first byte of [p, p + n) outside '0' ... '9', or n when there is none.
// Picks the fastest kernel this build and this CPU run.
std::size_t find_nondigit(const char* p, std::size_t n) noexcept;

// The portable kernel, always built.
std::size_t find_nondigit_swar(const char* p, std::size_t n) noexcept;

// Count of the '0' ... '9' bytes that end [p, p + n).
std::size_t count_trailing_digits(const char* p, std::size_t n) noexcept;

}  // namespace remtools
