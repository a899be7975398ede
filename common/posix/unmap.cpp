#include <sys/mman.h>

#include "common/unix/beyond_posix.hpp"

namespace remtools::unix_side {

void unmap(void* base, std::size_t length) noexcept {
  ::munmap(base, length);
}

}  // namespace remtools::unix_side
