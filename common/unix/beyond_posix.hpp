// Where Linux offers more than POSIX: linux/ and posix/ each define this.
#pragma once

namespace remtools::unix_side {

// Asks for a wider pipe behind `fd`, so that the writer can run ahead by whole blocks. Advice
// only: nothing observable depends on it.
void widen_pipe(int fd) noexcept;

}  // namespace remtools::unix_side
