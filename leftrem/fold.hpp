// leftrem's remainder: Horner's rule from the most significant byte.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "common/bytes/digit_string.hpp"
#include "common/machine/cpu.hpp"
#include "common/store/packed_number.hpp"

namespace leftrem {

// The definition of the result. From the running remainder r, for each byte c in order:
// r = (r * 10 + digit_value(c)) rem b, the remainder truncated toward zero. Intermediates are
// 64-bit, so no b != 0 and no byte can overflow them.
std::int32_t fold_bytes(std::span<const char> a, std::int32_t b, std::int32_t r = 0) noexcept;

// fold_bytes(a.bytes(), b), bit for bit, for b != 0. The leading run of digits is folded by `k`
// sixteen digits per step, in parts over the workers when it is long; the rest as fold_digits
// folds its bytes. While the remainder is non-negative, so are the stretches between bytes of
// negative value: their values 0 ... 79 go through the kernels too, and the plain loop takes
// over only from a byte of negative value until the remainder is non-negative again.
std::int32_t fold_remainder(const remtools::digit_string& a, std::int32_t b,
                            remtools::kernel k) noexcept;

inline std::int32_t fold_remainder(const remtools::digit_string& a, std::int32_t b) noexcept {
  return fold_remainder(a, b, remtools::best_kernel());
}

// fold_bytes(a, b) for b != 0 when no byte of `a` is whitespace, else empty. One pass: each
// window of the bytes is checked and folded while it is still in cache, in parts over the
// workers, a window of bytes other than digits by their units and tens; each part keeps the
// values before its first and after its last byte of negative value, and the bytes between
// those two go in order once the parts are done. Where the remainder is negative after them,
// the parts' values give it at the start of each part, and the parts are searched at once for
// where it reaches 0, the fold going on in order from the first such place. In one part, the
// values stop at the first window with a byte of negative value, and from a negative remainder
// the search reads the bytes after it for the first time.
std::optional<std::int32_t> fold_digits(std::span<const char> a, std::int32_t b) noexcept;

// The same for the bytes that `a` holds packed, for b != 0, run by run: the words of a packed
// run are folded in base 10^19 in parts over the workers, from a negative remainder too (the
// digits fold it modularly until it reaches 0, which a second pass over the words looks for);
// the bytes of a run kept as it came, and the tail, as fold_remainder folds what follows its
// leading run.
std::int32_t fold_packed(const remtools::packed_number& a, std::int32_t b) noexcept;

// For tests: where `none`, the search and the walk by lanes go as where memory for their parsed
// words ran out (the portable chains, the plain walk); false goes back.
void force_no_lane_memory(bool none) noexcept;

}  // namespace leftrem
