#include "common/os/unix/beyond_posix.hpp"

namespace remtools::unix_side {

// POSIX has no way to size a pipe; the system's width stays.
void widen_pipe(int) noexcept {}

void drop_pages(void*, std::size_t) noexcept {}

// POSIX counts no faults (ru_minflt is an extension): a mapping is always read as it is.
long minor_faults() noexcept {
  return -1;
}

}  // namespace remtools::unix_side
