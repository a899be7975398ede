// Waiting for a descriptor that another process may have made non-blocking.
#pragma once

#include <poll.h>

#include <cerrno>

namespace remtools::unix_side {

// True for the errors of a read or write that would have to wait on a non-blocking descriptor.
inline bool would_block(int error) noexcept {
  return error == EAGAIN || error == EWOULDBLOCK;
}

// Waits until `fd` has `events` (POLLIN or POLLOUT), an end or an error; the read or write
// that follows tells which. Returns 0, or the errno of a failed poll.
inline int wait_until_ready(int fd, short events) noexcept {
  pollfd p{fd, events, 0};
  while (::poll(&p, 1, -1) < 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

}  // namespace remtools::unix_side
