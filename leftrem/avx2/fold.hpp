// AVX2 kernels for leftrem; call them only when cpu_has_avx2().
#pragma once

#include <cstddef>
#include <cstdint>

#include "leftrem/lanes.hpp"

namespace leftrem {

// A search_words of lanes.hpp.
std::size_t search_low_words_avx2(const char* p, std::size_t stride, std::size_t from,
                                  std::size_t words, const chain_step& s, double* a, double* before,
                                  std::uint32_t& low) noexcept;

// A walk_words of lanes.hpp.
std::size_t walk_words_avx2(const char* p, std::size_t stride, std::size_t from, std::size_t words,
                            const chain_step& s, double low, double high, double* a, double* before,
                            std::uint32_t& near) noexcept;

}  // namespace leftrem
