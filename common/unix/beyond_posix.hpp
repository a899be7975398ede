// Where Linux offers more than POSIX: linux/ and posix/ each define these.
#pragma once

#include <cstddef>

namespace remtools::unix_side {

// Asks for a wider pipe behind `fd`, so that the writer can run ahead by whole blocks. Advice
// only: nothing observable depends on it.
void widen_pipe(int fd) noexcept;

// Unmaps [base, base + length), a mapping of a file that nothing reads any more. Linux drops
// the page tables of a large one over the workers first, work that the unmapping otherwise does
// on one thread.
void unmap(void* base, std::size_t length) noexcept;

}  // namespace remtools::unix_side
