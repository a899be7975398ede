// A scratch file for the tests that read a regular file: removed once closed, and reached
// through the system's own handle, as standard input would be. Each system's side is in
// unix/ or win/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/os/system.hpp"

namespace testing_support {

// The unit in which the system maps a file: its page, or Windows' allocation granularity.
std::size_t page_size();

class temp_file {
 public:
  temp_file();
  temp_file(const temp_file&) = delete;
  temp_file& operator=(const temp_file&) = delete;
  ~temp_file();

  bool is_open() const;
  remtools::native_handle handle() const { return handle_; }

  // Each returns false on failure. write() puts all of `bytes` at the current position.
  bool write(std::string_view bytes);
  bool seek(std::uint64_t offset);
  bool truncate(std::uint64_t size);  // the position stays where it is
  std::int64_t position() const;      // -1 on failure
  // Makes reads of the file go past the page cache (O_DIRECT), where this system and the file's
  // file system offer that; false where they do not.
  bool read_past_cache();

 private:
  remtools::native_handle handle_;
};

}  // namespace testing_support
