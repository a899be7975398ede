#include "common/address_space.hpp"

#include <windows.h>

namespace remtools::address_space {

std::size_t page_size() noexcept {
  SYSTEM_INFO info;
  ::GetSystemInfo(&info);
  return info.dwPageSize;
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
