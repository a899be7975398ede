#include <sys/mman.h>
#include <sys/resource.h>

#include "common/unix/beyond_posix.hpp"

namespace remtools::unix_side {

void drop_pages(void* p, std::size_t n) noexcept {
  ::madvise(p, n, MADV_DONTNEED);  // advice: nothing depends on its outcome
}

long minor_faults() noexcept {
  struct rusage u;
  if (::getrusage(RUSAGE_THREAD, &u) != 0) return -1;
  return u.ru_minflt;
}

}  // namespace remtools::unix_side
