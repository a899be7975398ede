// The compiler's intrinsic functions the code relies on, each with a portable form for a
// compiler that lacks it.
#pragma once

#include <bit>
#include <cstdint>

namespace remtools {

// x with its eight bytes in the opposite order.
constexpr std::uint64_t byte_swap(std::uint64_t x) noexcept {
#if defined(__GNUC__) || defined(__clang__)
  return __builtin_bswap64(x);
#else
  std::uint64_t r = 0;
  for (int i = 0; i < 8; ++i, x >>= 8)
    r = (r << 8) | (x & 0xff);
  return r;
#endif
}

// The number of zero bits below the lowest set bit; precondition: x != 0.
constexpr int count_trailing_zeros(std::uint64_t x) noexcept {
  return std::countr_zero(x);
}

// Asks for the cache line that holds `p`. A prefetch never faults, whatever the address.
inline void prefetch(const void* p) noexcept {
#if defined(__GNUC__) || defined(__clang__)
  __builtin_prefetch(p);
#else
  (void)p;
#endif
}

// True when the CPU runs AVX2 and FMA instructions; false on other architectures, and where the
// compiler offers no check.
inline bool cpu_supports_avx2() noexcept {
#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#else
  return false;
#endif
}

}  // namespace remtools
