// AVX2 kernels for leftrem; call them only when cpu_has_avx2().
#pragma once

#include <cstddef>
#include <cstdint>

#include "leftrem/lanes.hpp"

namespace leftrem {

// A parse_lanes of lanes.hpp.
bool parse_lanes_avx2(const char* p, std::size_t stride, std::size_t words, const double* hi,
                      const double* lo, double* w, double* sums) noexcept;

// A search_words of lanes.hpp.
std::size_t search_low_words_avx2(const double* w, std::size_t from, std::size_t words,
                                  const chain_step& s, const char* ahead, double* a, double* before,
                                  std::uint32_t& low) noexcept;

// A walk_words of lanes.hpp.
// A parse_walk_lanes of lanes.hpp.
bool parse_walk_lanes_avx2(const char* p, std::size_t stride, std::size_t words,
                           const std::int64_t* weights, std::int32_t* h,
                           std::int64_t* sums) noexcept;

std::size_t walk_words_avx2(const std::int32_t* h, std::size_t from, std::size_t words,
                            const chain_step& s, const char* ahead, double low, double high,
                            double* a, double* before, std::uint32_t& near) noexcept;

}  // namespace leftrem
