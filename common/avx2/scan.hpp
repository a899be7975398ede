// AVX2 kernel for scan.hpp; call it only when cpu_has_avx2().
#pragma once

#include <cstddef>

namespace remtools {

std::size_t find_nondigit_avx2(const char* p, std::size_t n) noexcept;

}  // namespace remtools
