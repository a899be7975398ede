#include "common/source.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace remtools {

read_result fd_source::read(char* p, std::size_t n) noexcept {
  for (;;) {
    const ssize_t got = ::read(fd_, p, n);
    if (got >= 0) return {static_cast<std::size_t>(got), 0};
    if (errno != EINTR) return {0, errno};
  }
}

std::size_t fd_source::remaining_hint() noexcept {
  struct stat st;
  if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  const off_t at = ::lseek(fd_, 0, SEEK_CUR);
  if (at < 0 || at >= st.st_size) return 0;
  return static_cast<std::size_t>(st.st_size - at);
}

}  // namespace remtools
