#include "common/address_space.hpp"

#include <sys/mman.h>
#include <unistd.h>

namespace remtools::address_space {

std::size_t page_size() noexcept {
  return static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// Most of what a 64-bit system offers a process, a good part of a 32-bit one.
std::size_t widest_reservation() noexcept {
  return sizeof(std::size_t) >= 8 ? std::size_t{1} << 40 : std::size_t{3} << 29;
}

char* reserve(std::size_t size) noexcept {
  void* p = ::mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return p == MAP_FAILED ? nullptr : static_cast<char*>(p);
}

bool open(char* p, std::size_t size) noexcept {
  return ::mprotect(p, size, PROT_READ | PROT_WRITE) == 0;
}

void release(char* p, std::size_t size) noexcept {
  ::munmap(p, size);
}

}  // namespace remtools::address_space
