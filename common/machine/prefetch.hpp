// Software prefetch for streams that the hardware prefetcher follows poorly.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/machine/builtins.hpp"

namespace remtools {

// Asks for the cache lines of [p + offset, p + offset + size). The address may lie outside any
// object: a prefetch never faults, and the arithmetic is done on integers.
inline void prefetch_range(const char* p, std::ptrdiff_t offset, std::size_t size) noexcept {
  const std::uintptr_t at =
      reinterpret_cast<std::uintptr_t>(p) + static_cast<std::uintptr_t>(offset);
  for (std::size_t line = 0; line < size; line += 64) {
    prefetch(reinterpret_cast<const void*>(at + line));
  }
}

}  // namespace remtools
