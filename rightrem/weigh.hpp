// rightrem's remainder: each digit times its weight, from the least significant byte.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "common/bytes/digit_string.hpp"
#include "common/machine/cpu.hpp"
#include "common/store/packed_number.hpp"

namespace rightrem {

// The definition of the result. From the running remainder r and the weight t, for each byte c
// from the last to the first: r = (digit_value(c) * t + r) rem b, then t = (t * 10) rem b, the
// remainders truncated toward zero. Intermediates are 64-bit, so no b != 0 and no byte can
// overflow them.
std::int32_t weigh_bytes(std::span<const char> a, std::int32_t b, std::int32_t r = 0,
                         std::int32_t t = 1) noexcept;

// weigh_bytes(a.bytes(), b), bit for bit, for b != 0. The trailing run of digits is weighed by
// `k` in blocks of 512 digits, in parts over the workers when it is long; the rest as
// weigh_digits weighs its bytes. While the remainder is non-negative, so are the stretches
// between bytes of negative value: their values 0 ... 79 go through the kernels too, and the
// plain loop takes over only from a byte of negative value back until the remainder is
// non-negative again.
std::int32_t weigh_remainder(const remtools::digit_string& a, std::int32_t b,
                             remtools::kernel k) noexcept;

inline std::int32_t weigh_remainder(const remtools::digit_string& a, std::int32_t b) noexcept {
  return weigh_remainder(a, b, remtools::best_kernel());
}

// weigh_bytes(a, b) for b != 0 when no byte of `a` is whitespace, else empty. One pass: each
// window of the bytes is checked and weighed while it is still in cache, in parts over the
// workers, a window of bytes other than digits by their units and tens; each part keeps the
// values before its first and after its last byte of negative value and that of the bytes
// between, which then leave the remainder congruent to their value and of the sign that the
// first of them to set one sets (a few bytes from their start as a rule), joined in order from
// the last part once the parts are done.
std::optional<std::int32_t> weigh_digits(std::span<const char> a, std::int32_t b) noexcept;

// The same for the bytes that `a` holds packed, for b != 0: the tail, then run by run from the
// last: the words of a packed run weighed from the end in parts over the workers (from a
// negative remainder, its blocks from the last through the plain loop until the remainder is
// non-negative), the bytes of a run kept as it came as weigh_remainder weighs what comes
// before its trailing run.
std::int32_t weigh_packed(const remtools::packed_number& a, std::int32_t b) noexcept;

}  // namespace rightrem
