#include "common/source.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace remtools {
namespace {

// Below this a plain read is cheaper than setting up a mapping.
constexpr std::size_t smallest_mapping = std::size_t{64} << 10;

// A pipe this wide lets the writer run ahead by whole blocks, with fewer switches between the
// two processes; 1 MiB is the largest an unprivileged process may ask for by default.
constexpr int widest_pipe = 1 << 20;

}  // namespace

read_result fd_source::read(char* p, std::size_t n) noexcept {
  for (;;) {
    const ssize_t got = ::read(fd_, p, n);
    if (got >= 0) return {static_cast<std::size_t>(got), 0};
    if (errno != EINTR) return {0, errno};
  }
}

fd_source::fd_source(int fd) noexcept : fd_(fd) {
  struct stat st;
  if (::fstat(fd_, &st) != 0) return;
  if (S_ISFIFO(st.st_mode)) ::fcntl(fd_, F_SETPIPE_SZ, widest_pipe);
  if (!S_ISREG(st.st_mode)) return;
  const off_t at = ::lseek(fd_, 0, SEEK_CUR);
  if (at < 0 || at >= st.st_size) return;
  offset_ = static_cast<std::size_t>(at);
  remaining_ = static_cast<std::size_t>(st.st_size - at);
}

std::size_t fd_source::remaining_hint() noexcept {
  return remaining_;
}

file_mapping fd_source::map_remaining() noexcept {
  if (remaining_ < smallest_mapping) return {};
  return file_mapping(fd_, offset_, remaining_);
}

void fd_source::reposition(std::int64_t delta) noexcept {
  if (delta != 0) ::lseek(fd_, static_cast<off_t>(delta), SEEK_CUR);
}

}  // namespace remtools
