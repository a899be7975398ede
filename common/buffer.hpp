// The growable store of the number.
#pragma once

#include <cstddef>

namespace remtools {

// Bytes in an anonymous mapping of their own. Growing moves the mapping's pages instead of
// copying them, so peak memory stays at the bytes actually written, and large buffers are
// offered to the kernel for transparent huge pages.
class byte_buffer {
 public:
  byte_buffer() noexcept = default;
  byte_buffer(const byte_buffer&) = delete;
  byte_buffer& operator=(const byte_buffer&) = delete;
  ~byte_buffer();

  char* data() noexcept { return data_; }
  std::size_t capacity() const noexcept { return capacity_; }

  // Ensures capacity() >= n, keeping the contents; false when memory or address space runs out,
  // in which case the buffer is unchanged.
  bool reserve(std::size_t n) noexcept;

 private:
  char* data_ = nullptr;
  std::size_t capacity_ = 0;
};

}  // namespace remtools
