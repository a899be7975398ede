// The growable store of the number.
#pragma once

#include <cstddef>

namespace remtools {

// Bytes in memory of their own, grown in place or moved by the system's page tables, never
// copied, so peak memory stays at the bytes actually written. Growth that the system refuses
// at full size is tried in smaller steps, so what is refused is only what truly does not fit.
class byte_buffer {
 public:
  byte_buffer() noexcept = default;
  byte_buffer(const byte_buffer&) = delete;
  byte_buffer& operator=(const byte_buffer&) = delete;
  ~byte_buffer();

  char* data() noexcept { return data_; }
  const char* data() const noexcept { return data_; }
  std::size_t capacity() const noexcept { return capacity_; }

  // Ensures capacity() >= n, keeping the contents; false when memory or address space runs out,
  // in which case the buffer is unchanged.
  bool reserve(std::size_t n) noexcept;

 private:
  char* data_ = nullptr;
  std::size_t capacity_ = 0;
  [[maybe_unused]] std::size_t reserved_ = 0;  // address space held for growth, where needed
};

}  // namespace remtools
