#include <cstdint>

#include "common/os/address_space.hpp"
#include "common/os/buffer.hpp"
#include "common/os/growth.hpp"

namespace remtools {

using growth::round_up;
using growth::small_capacity;

byte_buffer::~byte_buffer() {
  if (data_ != nullptr) address_space::release(data_, reserved_);
}

// One reservation, taken at the first call and opened as the number fills it. Nothing moves, so
// nothing is copied; the number can grow up to the reservation.
bool byte_buffer::reserve(std::size_t n) noexcept {
  if (n <= capacity_) return true;
  const std::size_t page = address_space::page_size();
  if (n > SIZE_MAX - page) return false;
  const std::size_t least = round_up(n, page);
  if (data_ == nullptr) {
    // Shrinks by an eighth per refusal, so that it ends within an eighth of what is free.
    const std::size_t widest = address_space::widest_reservation();
    for (std::size_t size = widest > least ? widest : least;;) {
      if (char* p = address_space::reserve(size)) {
        data_ = p;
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
  // Ask for less, down to n, where the system refuses the memory itself.
  wanted = growth::first_granted(wanted, least, page, [this](std::size_t size) noexcept {
    return address_space::open(data_ + capacity_, size - capacity_);
  });
  if (wanted == 0) return false;
  capacity_ = wanted;
  return true;
}

}  // namespace remtools
