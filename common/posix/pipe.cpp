#include "common/unix/beyond_posix.hpp"

namespace remtools::unix_side {

// POSIX has no way to size a pipe; the system's width stays.
void widen_pipe(int) noexcept {}

}  // namespace remtools::unix_side
