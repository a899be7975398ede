// The AVX2 kernel of the value of bytes of any codes; call it only when cpu_has_avx2().
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "common/arith/reducer.hpp"

namespace remtools {

// value_of_bytes(p, n, red), the same for every input.
std::uint64_t value_of_bytes_avx2(const char* p, std::size_t n, const reducer& red) noexcept;

// The same, and `spaced` set when any of the bytes is whitespace (is_space), left as it is
// otherwise.
std::uint64_t spaced_value_of_bytes_avx2(const char* p, std::size_t n, const reducer& red,
                                         bool& spaced) noexcept;

// value_of_bytes(p, n, red) where every byte is a digit, and nothing otherwise.
std::optional<std::uint64_t> value_of_digits_avx2(const char* p, std::size_t n,
                                                  const reducer& red) noexcept;

// The same where every byte is of value 0 ... 79 (codes '0' ... 127).
std::optional<std::uint64_t> value_of_low_values_avx2(const char* p, std::size_t n,
                                                      const reducer& red) noexcept;

}  // namespace remtools
