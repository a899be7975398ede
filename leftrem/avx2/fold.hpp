// AVX2 digit parsing for leftrem; call it only when cpu_has_avx2().
#pragma once

#include <cstddef>
#include <cstdint>

namespace leftrem {

// out[g] = the value of the sixteen digits at p + 16 g, for g < groups; each is below 10^16.
// Precondition: the 16 * groups bytes at p are all '0' ... '9'.
void parse_sixteen_digit_groups_avx2(const char* p, std::size_t groups,
                                     std::uint64_t* out) noexcept;

}  // namespace leftrem
