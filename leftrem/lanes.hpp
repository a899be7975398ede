// Horner's rule over interleaved chains: the contract between leftrem's loop and its
// floating-point SIMD kernels.
#pragma once

#include <cstddef>
#include <cstdint>

namespace leftrem {

// The digits go in blocks of 256, each block 32 groups of 8 digits. Chain j folds group j of
// every block by Horner's rule, so each of its steps multiplies by 10^256:
//   chain_j = sum over blocks k < K of g(k, j) * 10^(256 (K - 1 - k))   (mod m),
// and the blocks' value is the sum over j of chain_j * 10^(8 (31 - j)) (mod m).
constexpr std::size_t chain_count = 32;
constexpr std::size_t group_digits = 8;
constexpr std::size_t block_digits = chain_count * group_digits;

// What a step of every chain takes, for a modulus m in 1 ... 2^31, set once per run.
struct chain_step {
  double m;            // m itself
  double base;         // 10^256 mod m
  double base_over_m;  // base / m, rounded to nearest
};

}  // namespace leftrem
