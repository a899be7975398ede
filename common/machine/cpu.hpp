// What the processor offers, asked once per process, and the kernels that follow from it.
#pragma once

#include <span>

namespace remtools {

// True when the AVX2 kernels were built and this CPU runs them.
bool cpu_has_avx2() noexcept;

// portable: SWAR on 64-bit words, built everywhere. avx2: x86-64 CPUs that have it, asked at
// run time. neon: Advanced SIMD, which every AArch64 CPU has, so never asked.
enum class kernel { portable, avx2, neon };

// The kernels this build and this CPU can run, the portable one first.
std::span<const kernel> available_kernels() noexcept;

// The fastest of available_kernels().
kernel best_kernel() noexcept;

const char* kernel_name(kernel k) noexcept;

}  // namespace remtools
