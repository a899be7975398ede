#include "common/os/source.hpp"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/os/unix/beyond_posix.hpp"
#include "common/os/unix/direct.hpp"
#include "common/os/unix/ready.hpp"

namespace remtools {
namespace {

// Below this a plain read is cheaper than setting up a mapping.
constexpr std::size_t smallest_mapping = std::size_t{64} << 10;
// What the source reads at a time into memory of its own: from a file opened with O_DIRECT,
// whole blocks of direct_block bytes, aligned in memory and in the file (the devices' logical
// blocks are 512 bytes or 4 KiB); from a pipe, room for any packet.
constexpr std::size_t direct_block = 4096;
constexpr std::size_t direct_read = std::size_t{64} << 10;
static_assert(direct_block <= read_alignment && direct_read % direct_block == 0);
static_assert(direct_read >= PIPE_BUF);

}  // namespace

native_handle standard_input() noexcept {
  return STDIN_FILENO;
}

read_result handle_source::read(char* p, std::size_t n) noexcept {
  switch (reads_) {
    case read_kind::aligned_blocks:
      return read_blocks(p, n);
    case read_kind::whole_packets:
      return read_packets(p, n);
    case read_kind::as_asked:
      break;
  }
  return read_plain(p, n);
}

read_result handle_source::read_plain(char* p, std::size_t n) noexcept {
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

bool handle_source::hold() noexcept {
  return held_bytes_ || (held_bytes_ = make_aligned_bytes(direct_read));
}

// A file's blocks from the one that holds its position, then the position moved past the bytes
// given.
read_result handle_source::read_blocks(char* p, std::size_t n) noexcept {
  const off_t at = ::lseek(handle_, 0, SEEK_CUR);
  if (at < 0) return {0, errno};
  if (!hold()) return {0, ENOMEM};
  const off_t from = at / off_t{direct_block} * off_t{direct_block};
  const auto skip = static_cast<std::size_t>(at - from);
  ssize_t got;
  do {
    got = ::pread(handle_, held_bytes_.get(), direct_read, from);
  } while (got < 0 && errno == EINTR);
  if (got < 0) return {0, errno};
  if (static_cast<std::size_t>(got) <= skip) return {0, 0};
  const std::size_t k = std::min(n, static_cast<std::size_t>(got) - skip);
  std::memcpy(p, held_bytes_.get() + skip, k);
  if (::lseek(handle_, at + static_cast<off_t>(k), SEEK_SET) < 0) return {0, errno};
  return {k, 0};
}

// A pipe's reads. Its writer may have made it with O_DIRECT, which its reader cannot tell (the
// flag is on the writer's end): each write is then a packet of at most PIPE_BUF bytes, and a
// read that has no room for all of the next one drops the rest of it. So a read with room for
// fewer than PIPE_BUF bytes takes the next packet, or as much of an ordinary pipe's bytes,
// into memory of the source's own, which it and the reads after it are given from.
read_result handle_source::read_packets(char* p, std::size_t n) noexcept {
  if (held_ == 0) {
    if (n >= PIPE_BUF) return read_plain(p, n);
    if (!hold()) return {0, ENOMEM};
    const read_result r = read_plain(held_bytes_.get(), direct_read);
    if (r.size == 0) return r;
    held_at_ = 0;
    held_ = r.size;
  }
  const std::size_t k = std::min(n, held_);
  std::memcpy(p, held_bytes_.get() + held_at_, k);
  held_at_ += k;
  held_ -= k;
  return {k, 0};
}

handle_source::handle_source(native_handle h) noexcept : handle_(h) {
  struct stat st;
  if (::fstat(handle_, &st) != 0) return;
  if (S_ISFIFO(st.st_mode)) {
    unix_side::widen_pipe(handle_);
    reads_ = read_kind::whole_packets;
  }
  if (!S_ISREG(st.st_mode)) return;
  if (unix_side::is_direct(handle_)) reads_ = read_kind::aligned_blocks;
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
