#include <sys/mman.h>

#include "common/unix/beyond_posix.hpp"

namespace remtools::unix_side {

void drop_pages(void* p, std::size_t n) noexcept {
  ::madvise(p, n, MADV_DONTNEED);  // advice: nothing depends on its outcome
}

}  // namespace remtools::unix_side
