// What the Windows side's reads and writes share.
#pragma once

#include <windows.h>

#include <cstddef>

namespace remtools::win_side {

// ReadFile and WriteFile count in DWORDs: one call moves at most this many bytes, and the
// loops around them carry on from there.
inline constexpr std::size_t largest_transfer = std::size_t{1} << 30;

inline DWORD transfer_size(std::size_t n) noexcept {
  return static_cast<DWORD>(n < largest_transfer ? n : largest_transfer);
}

// GetLastError as the int that read_result, write_all and error_text carry. System error
// codes stay below 2^16, so none is lost.
inline int last_error() noexcept {
  return static_cast<int>(::GetLastError());
}

}  // namespace remtools::win_side
