// Descriptors whose reads go past the page cache.
#pragma once

#include <fcntl.h>

namespace remtools::unix_side {

// Whether reads of the file behind `fd` go past the page cache to the device, as O_DIRECT asks
// where the system has it: such reads may take only whole blocks, aligned in memory and in the
// file, and fail with EINVAL otherwise. A mapping of the file is served by the cache as always.
inline bool reads_past_cache(int fd) noexcept {
#if defined(O_DIRECT)
  const int flags = ::fcntl(fd, F_GETFL);
  return flags != -1 && (flags & O_DIRECT) != 0;
#else
  static_cast<void>(fd);
  return false;
#endif
}

}  // namespace remtools::unix_side
