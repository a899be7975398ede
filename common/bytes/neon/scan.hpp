// Advanced SIMD kernel for scan.hpp; every AArch64 CPU runs it.
#pragma once

#include <cstddef>

namespace remtools {

std::size_t find_nondigit_neon(const char* p, std::size_t n) noexcept;

}  // namespace remtools
