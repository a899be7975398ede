#include "common/os/address_space.hpp"

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

namespace remtools::address_space {
namespace {

// Most of what a 64-bit system offers a process, a good part of a 32-bit one.
constexpr std::size_t most = sizeof(std::size_t) >= 8 ? std::size_t{1} << 40 : std::size_t{3} << 29;

// The limit that bounds this process's reservations, in bytes: its address-space limit where
// the system has one, else its data-size limit, which some systems apply to every private
// mapping; 0 for none.
std::size_t reservation_limit() noexcept {
  rlimit r{};
#ifdef RLIMIT_AS
  if (::getrlimit(RLIMIT_AS, &r) == 0 && r.rlim_cur != RLIM_INFINITY) {
    return static_cast<std::size_t>(std::min<rlim_t>(r.rlim_cur, SIZE_MAX));
  }
#endif
  if (::getrlimit(RLIMIT_DATA, &r) == 0 && r.rlim_cur != RLIM_INFINITY) {
    return static_cast<std::size_t>(std::min<rlim_t>(r.rlim_cur, SIZE_MAX));
  }
  return 0;
}

bool fits(std::size_t size) noexcept {
  char* p = reserve(size);
  if (p == nullptr) return false;
  release(p, size);
  return true;
}

// The widest reservation that the system grants now, to a page, up to `upto` (whole pages).
std::size_t free_space(std::size_t upto, std::size_t page) noexcept {
  if (fits(upto)) return upto;
  std::size_t granted = 0;
  std::size_t refused = upto;
  while (refused - granted > page) {
    const std::size_t middle = granted + (refused - granted) / 2 / page * page;
    (fits(middle) ? granted : refused) = middle;
  }
  return granted;
}

}  // namespace

std::size_t page_size() noexcept {
  return static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// Under a limit that counts reservations and that the widest one does not fit: 127/128 of what
// is free beyond the room that the rest of the process needs (its threads' stacks, the block
// each read fills, what the C library and the caller allocate), a thirty-second of the limit,
// or half of what is free when that is less. The next reservation, the store's block map, gets
// a 128th of the store's, and the room stays. The room also keeps a data-size limit well below
// the address-space limit in force: a system may let a step of growth that would meet the
// address-space limit past the data-size limit (Linux does), leaving no data for the rest.
std::size_t widest_reservation() noexcept {
  const std::size_t limit = reservation_limit();
  if (limit == 0) return most;
  const std::size_t page = page_size();
  const std::size_t upto = std::min(most, limit / page * page);
  const std::size_t free = free_space(upto, page);
  if (free == upto) return most;  // reservations do not count against the limit
  const std::size_t left = std::min(limit / 32, free / 2);
  return (free - left) / 128 * 127 / page * page;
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
