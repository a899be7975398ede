#include <fcntl.h>

#include "common/unix/beyond_posix.hpp"

namespace remtools::unix_side {

// 1 MiB is the largest an unprivileged process may ask for by default.
void widen_pipe(int fd) noexcept {
  ::fcntl(fd, F_SETPIPE_SZ, 1 << 20);
}

}  // namespace remtools::unix_side
