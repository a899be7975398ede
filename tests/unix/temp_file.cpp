/*
 * Keeps the scratch file as one POSIX descriptor, whose single offset write(), seek() and
 * position() share.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

#include "temp_file.hpp"

namespace testing_support {

std::size_t page_size() {
  return static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

temp_file::temp_file() {
  char name[] = "/tmp/remtools_test_XXXXXX";
  handle_ = ::mkstemp(name);
  // With its name gone at once, the file lasts only while a descriptor is open, even if the test
  // crashes.
  if (handle_ >= 0) ::unlink(name);
}

temp_file::~temp_file() {
  if (handle_ >= 0) ::close(handle_);
}

bool temp_file::is_open() const {
  return handle_ >= 0;
}

bool temp_file::write(std::string_view bytes) {
  while (!bytes.empty()) {
    // The system may take fewer bytes than asked: if 4 of 10 go, the next pass sends the other 6.
    const ssize_t w = ::write(handle_, bytes.data(), bytes.size());
    if (w <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(w));
  }
  return true;
}

bool temp_file::seek(std::uint64_t offset) {
  return ::lseek(handle_, static_cast<off_t>(offset), SEEK_SET) >= 0;
}

bool temp_file::truncate(std::uint64_t size) {
  return ::ftruncate(handle_, static_cast<off_t>(size)) == 0;
}

std::int64_t temp_file::position() const {
  return ::lseek(handle_, 0, SEEK_CUR);
}

bool temp_file::read_past_cache() {
#if defined(O_DIRECT)
  // F_SETFL replaces the status flags together, so the present ones are read first and kept.
  const int flags = ::fcntl(handle_, F_GETFL);
  return flags != -1 && ::fcntl(handle_, F_SETFL, flags | O_DIRECT) == 0;
#else
  return false;
#endif
}

}  // namespace testing_support
