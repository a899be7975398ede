#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>

#include "common/os/unix/beyond_posix.hpp"

namespace remtools::unix_side {

// 1 MiB is the largest an unprivileged process may ask for by default.
void widen_pipe(int fd) noexcept {
  ::fcntl(fd, F_SETPIPE_SZ, 1 << 20);
}

void drop_pages(void* p, std::size_t n) noexcept {
  ::madvise(p, n, MADV_DONTNEED);  // advice: nothing depends on its outcome
}

long minor_faults() noexcept {
  struct rusage u;
  if (::getrusage(RUSAGE_THREAD, &u) != 0) return -1;
  return u.ru_minflt;
}

}  // namespace remtools::unix_side
