// What the processor offers, asked once per process, and the kernels that follow from it.
#pragma once

#include <cstddef>
#include <span>

namespace remtools {

// True when the AVX2 kernels were built and this CPU runs them.
bool cpu_has_avx2() noexcept;

// portable: SWAR on 64-bit words, built everywhere. avx2: x86-64 CPUs that have it, asked at
// run time. neon: Advanced SIMD, which every AArch64 CPU has, so never asked.
enum class kernel { portable, avx2, neon };

// How many kernels there are, for tables indexed by them.
inline constexpr std::size_t kernel_count = 3;

// Whether this build holds each instruction set's kernels: the one place that asks the build,
// so that the code that chooses among the kernels names a set's functions only under
// `if constexpr (kernel_built(...))`, with no #if of its own.
#if defined(REMTOOLS_HAVE_AVX2)
inline constexpr bool avx2_built = true;
#else
inline constexpr bool avx2_built = false;
#endif
#if defined(REMTOOLS_HAVE_NEON)
inline constexpr bool neon_built = true;
#else
inline constexpr bool neon_built = false;
#endif

constexpr bool kernel_built(kernel k) noexcept {
  return k == kernel::avx2 ? avx2_built : k != kernel::neon || neon_built;
}

// The kernels this build and this CPU can run, the portable one first.
std::span<const kernel> available_kernels() noexcept;

// The fastest of available_kernels().
kernel best_kernel() noexcept;

const char* kernel_name(kernel k) noexcept;

}  // namespace remtools
