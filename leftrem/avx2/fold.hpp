// AVX2 kernels for leftrem; call them only when cpu_has_avx2().
#pragma once

#include <cstddef>
#include <cstdint>

#include "leftrem/lanes.hpp"

namespace leftrem {

// out[g] = the value of the sixteen digits at p + 16 g, for g < groups; each is below 10^16.
// Precondition: the 16 * groups bytes at p are all '0' ... '9'.
void parse_sixteen_digit_groups_avx2(const char* p, std::size_t groups,
                                     std::uint64_t* out) noexcept;

// Folds the blocks * 256 bytes at p by the chains of lanes.hpp, each chain from 0: chains[j] is
// congruent to chain j mod m and lies in (-2^31, 2^31). True when every byte is '0' ... '9';
// false otherwise, with chains[] of no meaning.
bool fold_digit_blocks_checked_avx2(const char* p, std::size_t blocks, const chain_step& s,
                                    std::int32_t* chains) noexcept;

// The same for bytes of value 0 ... 79 (codes '0' ... 127, digit_value), each group of eight
// the sum of its v_i 10^(7 - i). True when every byte is '0' ... 127; false otherwise, with
// chains[] of no meaning.
bool fold_value_blocks_checked_avx2(const char* p, std::size_t blocks, const chain_step& s,
                                    std::int32_t* chains) noexcept;

// A search_words of lanes.hpp.
std::size_t search_low_words_avx2(const char* p, std::size_t stride, std::size_t from,
                                  std::size_t words, const chain_step& s, double* a, double* before,
                                  std::uint32_t& low) noexcept;

// A walk_words of lanes.hpp.
std::size_t walk_words_avx2(const char* p, std::size_t stride, std::size_t from, std::size_t words,
                            const chain_step& s, double low, double high, double* a, double* before,
                            std::uint32_t& near) noexcept;

}  // namespace leftrem
