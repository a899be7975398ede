// The steps that every way of reading shares: whitespace before the number, the modulus after.
#pragma once

#include <cstddef>

#include "common/bytes/ascii.hpp"
#include "common/os/source.hpp"
#include "common/read/modulus.hpp"
#include "common/read/outcome.hpp"

namespace remtools {

// Where the first byte of data[i, n) that is not whitespace stands; n if there is none.
inline std::size_t skip_space(const char* data, std::size_t i, std::size_t n) noexcept {
  while (i < n && is_space(data[i]))
    ++i;
  return i;
}

// Feeds [p, end) to `parser`; once it has decided, gives the unused rest back to `src`.
void feed_read_bytes(modulus_parser& parser, byte_source& src, const char* p,
                     const char* end) noexcept;

// Reads on from `src` until `parser` has decided, and gives its decision. What follows the
// number goes through a small buffer of its own: the number's storage has reached its final
// size.
modulus_outcome finish_modulus(byte_source& src, modulus_parser& parser) noexcept;

// The modulus from [p, end), the rest of the number's last read, and on from `src`; `at_end`
// when the input ended with the number.
modulus_outcome modulus_after(byte_source& src, const char* p, const char* end,
                              bool at_end) noexcept;

}  // namespace remtools
