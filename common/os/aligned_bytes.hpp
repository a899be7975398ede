// Memory that reads copy into.
#pragma once

#include <cstddef>
#include <memory>
#include <new>

namespace remtools {

// Where a read's bytes land: some CPUs copy into memory that is not aligned to their cache
// line at half the speed, so it starts on a boundary of `read_alignment`.
inline constexpr std::size_t read_alignment = 4096;

struct aligned_delete {
  void operator()(char* p) const noexcept {
    ::operator delete[](p, std::align_val_t{read_alignment});
  }
};
using aligned_bytes = std::unique_ptr<char[], aligned_delete>;

// `size` bytes, or empty when memory ran out.
inline aligned_bytes make_aligned_bytes(std::size_t size) noexcept {
  return aligned_bytes(
      static_cast<char*>(::operator new[](size, std::align_val_t{read_alignment}, std::nothrow)));
}

}  // namespace remtools
