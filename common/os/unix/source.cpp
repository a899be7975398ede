#include "common/os/source.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/os/unix/beyond_posix.hpp"
#include "common/os/unix/ready.hpp"

namespace remtools {
namespace {

// Below this a plain read is cheaper than setting up a mapping.
constexpr std::size_t smallest_mapping = std::size_t{64} << 10;

}  // namespace

native_handle standard_input() noexcept {
  return STDIN_FILENO;
}

read_result handle_source::read(char* p, std::size_t n) noexcept {
  for (;;) {
    const ssize_t got = ::read(handle_, p, n);
    if (got >= 0) return {static_cast<std::size_t>(got), 0};
    const int e = errno;
    if (unix_side::would_block(e)) {
      if (const int w = unix_side::wait_until_ready(handle_, POLLIN)) return {0, w};
    } else if (e != EINTR) {
      return {0, e};
    }
  }
}

handle_source::handle_source(native_handle h) noexcept : handle_(h) {
  struct stat st;
  if (::fstat(handle_, &st) != 0) return;
  if (S_ISFIFO(st.st_mode)) unix_side::widen_pipe(handle_);
  if (!S_ISREG(st.st_mode)) return;
  const off_t at = ::lseek(handle_, 0, SEEK_CUR);
  if (at < 0 || at >= st.st_size) return;
  const auto rest = static_cast<std::uint64_t>(st.st_size - at);
  if (rest != static_cast<std::size_t>(rest)) return;  // more than this address space holds
  offset_ = static_cast<std::uint64_t>(at);
  remaining_ = static_cast<std::size_t>(rest);
}

std::size_t handle_source::remaining_hint() noexcept {
  return remaining_;
}

file_mapping handle_source::map_remaining() noexcept {
  if (remaining_ < smallest_mapping) return {};
  return file_mapping(handle_, offset_, remaining_);
}

void handle_source::reposition(std::int64_t delta) noexcept {
  if (delta != 0) ::lseek(handle_, static_cast<off_t>(delta), SEEK_CUR);
}

}  // namespace remtools
