#include "common/os/source.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/os/unix/beyond_posix.hpp"
#include "common/os/unix/past_cache.hpp"
#include "common/os/unix/ready.hpp"

namespace remtools {
namespace {

// Below this a plain read is cheaper than setting up a mapping.
constexpr std::size_t smallest_mapping = std::size_t{64} << 10;
// The reads of a file past the page cache: whole blocks of this alignment, in memory and in the
// file (the devices' logical blocks are 512 bytes or 4 KiB), so many at a time.
constexpr std::size_t past_cache_block = 4096;
constexpr std::size_t past_cache_read = std::size_t{64} << 10;
static_assert(past_cache_block <= read_alignment && past_cache_read % past_cache_block == 0);

}  // namespace

native_handle standard_input() noexcept {
  return STDIN_FILENO;
}

read_result handle_source::read(char* p, std::size_t n) noexcept {
  if (past_cache_) return read_blocks(p, n);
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

// The blocks from the one that holds the file's position, then the position moved past the
// bytes given.
read_result handle_source::read_blocks(char* p, std::size_t n) noexcept {
  const off_t at = ::lseek(handle_, 0, SEEK_CUR);
  if (at < 0) return {0, errno};
  if (!blocks_ && !(blocks_ = make_aligned_bytes(past_cache_read))) return {0, ENOMEM};
  const off_t from = at / off_t{past_cache_block} * off_t{past_cache_block};
  const auto skip = static_cast<std::size_t>(at - from);
  ssize_t got;
  do {
    got = ::pread(handle_, blocks_.get(), past_cache_read, from);
  } while (got < 0 && errno == EINTR);
  if (got < 0) return {0, errno};
  if (static_cast<std::size_t>(got) <= skip) return {0, 0};
  const std::size_t k = std::min(n, static_cast<std::size_t>(got) - skip);
  std::memcpy(p, blocks_.get() + skip, k);
  if (::lseek(handle_, at + static_cast<off_t>(k), SEEK_SET) < 0) return {0, errno};
  return {k, 0};
}

handle_source::handle_source(native_handle h) noexcept : handle_(h) {
  struct stat st;
  if (::fstat(handle_, &st) != 0) return;
  if (S_ISFIFO(st.st_mode)) unix_side::widen_pipe(handle_);
  if (!S_ISREG(st.st_mode)) return;
  past_cache_ = unix_side::reads_past_cache(handle_);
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
