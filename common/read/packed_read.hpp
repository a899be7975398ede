// The number read as it arrives, from a pipe, a terminal or anything else that is not mapped,
// and packed as it comes; a long one by a thread of its own while the reading thread reads on.
#pragma once

#include "common/os/source.hpp"
#include "common/read/outcome.hpp"
#include "common/store/packed_number.hpp"

namespace remtools {

// Reads the input from `src` by the rules of class input, the number appended to `into`, which
// is empty: the modulus; 1 when the input holds no number, the modulus then unread; or the
// failure, a refusal of the modulus or a failed read, or memory that ran out for the number.
// `src` is left just after the byte that decided the modulus.
modulus_outcome read_packed(byte_source& src, packed_number& into) noexcept;

}  // namespace remtools
