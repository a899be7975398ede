// How the number's store grows, on every system's side: the first size it takes, and what it
// asks for next where the system refuses a step. Each side keeps only its system calls.
#pragma once

#include <cstddef>

namespace remtools::growth {

// The first capacity of a store that does not know the number's length: a number that fits
// takes no more memory than this.
inline constexpr std::size_t small_capacity = std::size_t{64} << 10;

// n rounded up to a multiple of unit; n + unit - 1 must not overflow.
constexpr std::size_t round_up(std::size_t n, std::size_t unit) noexcept {
  return (n + unit - 1) / unit * unit;
}

// Asks grant(size) for size = wanted, and after each refusal for the size halfway between the
// refused one and least, rounded up to whole pages, until least itself is refused. Returns the
// size granted, or 0 when even least is refused. least > 0 and wanted >= least, and least is a
// multiple of page.
template <class Grant>
std::size_t first_granted(std::size_t wanted, std::size_t least, std::size_t page,
                          Grant grant) noexcept {
  while (!grant(wanted)) {
    if (wanted == least) return 0;
    const std::size_t half = (wanted - least) / 2;
    wanted = half < page ? least : least + round_up(half, page);
  }
  return wanted;
}

}  // namespace remtools::growth
