// AVX2 block sums for rightrem; call it only when cpu_has_avx2().
#pragma once

#include <cstdint>

#include "rightrem/wide_sum.hpp"

namespace rightrem {

// The weights of weigh_block_avx2 and weigh_block_checked_avx2: the 64 weights of a block's
// chunks, weights[i] that of the eight digits at p + 8 i, in the order that these kernels take
// them.
void arrange_digit_weights_avx2(const std::uint64_t* weights, std::uint64_t* arranged) noexcept;

// Sum over i < 64 of (the value of the eight digits at p + 8 i) * weights[i], `arranged` being
// the weights as arrange_digit_weights_avx2 leaves them. Preconditions: the 512 bytes at p are
// all '0' ... '9'; every weight is below 2^31, so the sum stays below 64 * 10^8 * 2^31 < 2^64.
std::uint64_t weigh_block_avx2(const char* p, const std::uint64_t* arranged) noexcept;

// The same for 512 bytes that need not be digits: sets `others` when any is not '0' ... '9',
// and the sum then has no meaning.
std::uint64_t weigh_block_checked_avx2(const char* p, const std::uint64_t* arranged,
                                       bool& others) noexcept;

// Sum over i < 64 of (the value of the eight bytes at p + 8 i, each of value 0 ... 79: the sum
// of its v_j 10^(7 - j), at most 79 * 11111111) * weights[i], every weight below 2^31. The 64
// products, each below 2^61, make up eight partial sums of eight, each below 2^64, and the whole
// is returned in two parts. Sets `others` when any byte is outside '0' ... 127, and the sum then
// has no meaning.
wide_sum weigh_value_block_checked_avx2(const char* p, const std::uint64_t* weights,
                                        bool& others) noexcept;

}  // namespace rightrem
