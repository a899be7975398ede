#include "common/buffer.hpp"

#include <windows.h>

#include <cstdint>

namespace remtools {
namespace {

constexpr std::size_t small_capacity = std::size_t{64} << 10;

constexpr std::size_t round_up(std::size_t n, std::size_t unit) noexcept {
  return (n + unit - 1) / unit * unit;
}

// Address space to hold for the whole number at once: a small part of the 128 TiB a 64-bit
// process has, a good part of a 32-bit one. Reserved space costs no commit charge; less is
// taken where the system refuses it.
constexpr std::size_t widest_reservation =
    sizeof(std::size_t) >= 8 ? std::size_t{1} << 40 : std::size_t{3} << 29;

std::size_t page_size() noexcept {
  SYSTEM_INFO info;
  ::GetSystemInfo(&info);
  return info.dwPageSize;
}

}  // namespace

byte_buffer::~byte_buffer() {
  if (data_ != nullptr) ::VirtualFree(data_, 0, MEM_RELEASE);
}

// One reservation of address space (MEM_RESERVE), taken at the first call and committed
// (MEM_COMMIT) as the number fills it. Nothing moves, so nothing is copied; the number can grow
// up to the reservation. Only committed pages count against the system's commit limit.
bool byte_buffer::reserve(std::size_t n) noexcept {
  if (n <= capacity_) return true;
  const std::size_t page = page_size();
  if (n > SIZE_MAX - page) return false;
  const std::size_t least = round_up(n, page);
  if (data_ == nullptr) {
    // Shrinks by an eighth per refusal, so that it ends within an eighth of what is free.
    for (std::size_t size = widest_reservation > least ? widest_reservation : least;;) {
      void* p = ::VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_NOACCESS);
      if (p != nullptr) {
        data_ = static_cast<char*>(p);
        reserved_ = size;
        break;
      }
      if (size == least) return false;
      size = round_up(size - size / 8, page);
      if (size < least) size = least;
    }
  }
  if (least > reserved_) return false;
  std::size_t wanted = capacity_ > reserved_ / 2 ? reserved_ : capacity_ * 2;
  if (wanted < small_capacity) wanted = small_capacity < reserved_ ? small_capacity : reserved_;
  if (wanted < least) wanted = least;
  // Ask for less, down to n, where the commit limit refuses the memory itself.
  while (::VirtualAlloc(data_ + capacity_, wanted - capacity_, MEM_COMMIT, PAGE_READWRITE) ==
         nullptr) {
    if (wanted == least) return false;
    const std::size_t half = (wanted - least) / 2;
    wanted = half < page ? least : least + round_up(half, page);
  }
  capacity_ = wanted;
  return true;
}

}  // namespace remtools
