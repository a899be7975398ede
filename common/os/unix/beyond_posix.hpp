// Where Linux offers more than POSIX: linux/ and posix/ each define these (beyond_posix.cpp).
#pragma once

#include <cstddef>

namespace remtools::unix_side {

// Asks for a wider pipe behind `fd`, so that the writer can run ahead by whole blocks. Advice
// only: nothing observable depends on it.
void widen_pipe(int fd) noexcept;

// Drops the page tables of the whole pages [p, p + n) of a mapping of a file that were only
// read; the next access maps them again. Linux does so at once; POSIX offers no such promise,
// so the POSIX side does nothing.
void drop_pages(void* p, std::size_t n) noexcept;

// The page faults that this thread has taken so far, with none of the system's work for them
// done in advance, or -1 where the system does not count them.
long minor_faults() noexcept;

}  // namespace remtools::unix_side
