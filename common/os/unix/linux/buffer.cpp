#include "common/os/buffer.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#include "common/os/growth.hpp"

namespace remtools {
namespace {

using growth::round_up;
using growth::small_capacity;

constexpr std::size_t huge_page = std::size_t{2} << 20;

// A huge-page-aligned, inaccessible span of `size` bytes of address space, or nullptr.
char* reserve_aligned(std::size_t size) noexcept {
  void* p = ::mmap(nullptr, size + huge_page, PROT_NONE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<std::uintptr_t>(p);
  const std::uintptr_t aligned = round_up(start, huge_page);
  if (aligned != start) ::munmap(p, aligned - start);
  const std::size_t after = start + size + huge_page - (aligned + size);
  if (after != 0) ::munmap(reinterpret_cast<void*>(aligned + size), after);
  return reinterpret_cast<char*>(aligned);
}

// Grows or makes the mapping at `data` (nullptr for none) of `capacity` bytes to `wanted`,
// onto huge-page-aligned address space. Both ranges are held while the pages move.
void* grow_aligned(char* data, std::size_t capacity, std::size_t wanted) noexcept {
  char* target = reserve_aligned(wanted);
  if (target == nullptr) return MAP_FAILED;
  void* p = data == nullptr
                ? ::mmap(target, wanted, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0)
                : ::mremap(data, capacity, wanted, MREMAP_MAYMOVE | MREMAP_FIXED, target);
  if (p == MAP_FAILED) ::munmap(target, wanted);
  return p;
}

// The same where the system picks the place: it counts only the growth against an
// address-space limit.
void* grow_anywhere(char* data, std::size_t capacity, std::size_t wanted) noexcept {
  if (data == nullptr) {
    return ::mmap(nullptr, wanted, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  }
  return ::mremap(data, capacity, wanted, MREMAP_MAYMOVE);
}

}  // namespace

byte_buffer::~byte_buffer() {
  if (data_ != nullptr) ::munmap(data_, capacity_);
}

bool byte_buffer::reserve(std::size_t n) noexcept {
  if (n <= capacity_) return true;
  if (capacity_ == 0 && n <= small_capacity) {
    void* p =
        ::mmap(nullptr, small_capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return false;
    data_ = static_cast<char*>(p);
    capacity_ = small_capacity;
    return true;
  }
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  if (n > SIZE_MAX - huge_page) return false;
  const std::size_t least = round_up(n, page);
  std::size_t wanted = capacity_ > n / 2 && capacity_ <= SIZE_MAX / 2 ? capacity_ * 2 : n;
  wanted = round_up(wanted, huge_page);
  void* p = grow_aligned(data_, capacity_, wanted);
  // Near an address-space limit: let the system place it, then ask for less, down to n.
  if (p == MAP_FAILED) {
    wanted = growth::first_granted(wanted, least, page, [&](std::size_t size) noexcept {
      p = grow_anywhere(data_, capacity_, size);
      return p != MAP_FAILED;
    });
  }
  if (p == MAP_FAILED) return false;
  ::madvise(p, wanted, MADV_HUGEPAGE);  // advice only; a kernel without it still works
  data_ = static_cast<char*>(p);
  capacity_ = wanted;
  return true;
}

}  // namespace remtools
