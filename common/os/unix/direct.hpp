// Files opened with O_DIRECT.
#pragma once

#include <fcntl.h>

namespace remtools::unix_side {

// Whether `fd` carries O_DIRECT, where the system has it. A regular file's reads then go past
// the page cache to the device: they may take only whole blocks, aligned in memory and in the
// file, and fail with EINVAL otherwise, while a mapping of the file is served by the cache as
// always. (A pipe's writer may set it on its own end only: see handle_source::read_packets.)
inline bool is_direct(int fd) noexcept {
#if defined(O_DIRECT)
  const int flags = ::fcntl(fd, F_GETFL);
  return flags != -1 && (flags & O_DIRECT) != 0;
#else
  static_cast<void>(fd);
  return false;
#endif
}

}  // namespace remtools::unix_side
