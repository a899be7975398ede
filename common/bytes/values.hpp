// The value of bytes of any codes (value_of_bytes) by each kernel, and by the fastest, with or
// without the look for whitespace among them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "common/arith/reducer.hpp"
#include "common/machine/cpu.hpp"

namespace remtools {

using value_kernel = std::uint64_t (*)(const char*, std::size_t, const reducer&) noexcept;

// k's kernel of value_of_bytes, the same result for every input; the portable one for a kernel
// this build lacks or that has none of its own.
value_kernel value_of_bytes_by(kernel k) noexcept;

// value_of_bytes by the fastest kernel this build and this CPU run, chosen at the first call.
std::uint64_t value_of_bytes_fastest(const char* p, std::size_t n, const reducer& red) noexcept;

using spaced_value_kernel = std::uint64_t (*)(const char*, std::size_t, const reducer&,
                                              bool&) noexcept;

// The same, and `spaced` set when any of the bytes is whitespace (is_space), left as it is
// otherwise: one pass over the bytes for both where the kernel has it.
spaced_value_kernel spaced_value_of_bytes_by(kernel k) noexcept;
std::uint64_t spaced_value_of_bytes_fastest(const char* p, std::size_t n, const reducer& red,
                                            bool& spaced) noexcept;

// A value_of_bytes for bytes of one kind only: nothing where a byte is not of it.
using checked_value_kernel = std::optional<std::uint64_t> (*)(const char*, std::size_t,
                                                              const reducer&) noexcept;

}  // namespace remtools
