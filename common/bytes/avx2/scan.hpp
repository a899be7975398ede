// AVX2 kernels for scan.hpp; call them only when cpu_has_avx2().
#pragma once

#include <cstddef>

namespace remtools {

std::size_t find_nondigit_avx2(const char* p, std::size_t n) noexcept;
std::size_t count_trailing_digits_avx2(const char* p, std::size_t n) noexcept;
std::size_t find_negative_avx2(const char* p, std::size_t n) noexcept;
std::size_t count_trailing_nonnegative_avx2(const char* p, std::size_t n) noexcept;
std::size_t find_space_avx2(const char* p, std::size_t n) noexcept;

}  // namespace remtools
