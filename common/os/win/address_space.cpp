#include "common/os/address_space.hpp"

#include <windows.h>

namespace remtools::address_space {

std::size_t page_size() noexcept {
  SYSTEM_INFO info;
  ::GetSystemInfo(&info);
  return info.dwPageSize;
}

// No more than the commit limit (memory and page file) could ever fill: reserving takes time in
// proportion to the size under Wine.
std::size_t widest_reservation() noexcept {
  constexpr std::size_t most =
      sizeof(std::size_t) >= 8 ? std::size_t{1} << 40 : std::size_t{3} << 29;
  MEMORYSTATUSEX status;
  status.dwLength = sizeof status;
  if (!::GlobalMemoryStatusEx(&status) || status.ullTotalPageFile >= most) return most;
  return static_cast<std::size_t>(status.ullTotalPageFile);
}

// MEM_RESERVE costs no commit charge; only what is opened (MEM_COMMIT) counts against the
// system's commit limit.
char* reserve(std::size_t size) noexcept {
  return static_cast<char*>(::VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_NOACCESS));
}

bool open(char* p, std::size_t size) noexcept {
  return ::VirtualAlloc(p, size, MEM_COMMIT, PAGE_READWRITE) != nullptr;
}

void release(char* p, std::size_t) noexcept {
  ::VirtualFree(p, 0, MEM_RELEASE);
}

}  // namespace remtools::address_space
