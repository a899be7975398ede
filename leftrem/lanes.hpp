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
constexpr std::size_t simd_chains = 32;
constexpr std::size_t lane_digits = 8;
constexpr std::size_t block_digits = simd_chains * lane_digits;

// What a step of every chain takes, for a modulus m in 1 ... 2^31, set once per run.
struct chain_step {
  double m;            // m itself
  double base;         // 10^256 mod m
  double base_over_m;  // base / m, rounded to nearest
};

// The search for where a negative remainder's fold reaches 0 (fold.cpp) by 32 chains of words
// of eight digits, chain j over the words at p + j * stride, each step of a chain
// a = a * (10^8 mod m) + word exactly as a chain of the blocks steps, `s.base` being 10^8 mod m,
// which for m >= least_searched_modulus is 10^8 itself.
// A step that ends with q = a mod m below 10^7 is one where the fold may have reached 0; for
// m >= 2^28 that is 0 <= a < 10^7: |a * base - k m| <= m / 2 + 2^10 for the k taken, and a word
// adds below 10^8, so that a lies in (10^7 - m, m).
constexpr std::size_t search_lanes = 32;
constexpr double search_low = 10000000.0;
constexpr std::uint32_t least_searched_modulus = std::uint32_t{1} << 28;

// The first pass of the search over search_lanes stretches of `words` words, a multiple of 4,
// stretch j at p + j * stride: word i of stretch j, as a double, into w[i * search_lanes + j]
// (w 32-byte aligned), and the sums over i of the word times hi[i] and times lo[i] into
// sums[j] and sums[search_lanes + j], exactly where each is below 2^53 (weights below 2^16 and
// at most 1024 words). False where some byte is not a digit, w and sums then of no meaning.
using parse_lanes = bool (*)(const char* p, std::size_t stride, std::size_t words, const double* hi,
                             const double* lo, double* w, double* sums) noexcept;

// From word `from` on, steps a[] over the words w[i * search_lanes + j] of parse_lanes; returns
// the index of the first word after which some chain's value may be where the fold reached 0
// in it: in [0, 10^7) and 0 or with the same last digit as the word (the value of the word's
// last k digits, k <= 7). Then before[] holds the values before it, a[] those after it and bit j
// of `low` is set for each chain j whose value may be; or, with `low` 0, it returns `words`,
// a[] the values there.
// Preconditions: the words are eight digits' values, |a[j]| < 2^31 integers,
// m >= least_searched_modulus.
using search_words = std::size_t (*)(const double* w, std::size_t from, std::size_t words,
                                     const chain_step& s, const char* ahead, double* a,
                                     double* before, std::uint32_t& low) noexcept;

// The first pass of the walk of bytes of any value (byte_walker, fold.cpp) over search_lanes
// stretches of `words` words, a multiple of 4, stretch j at p + j * stride: t, the value of half
// k of its words in base 10, four bytes each of its digit_value (-195536 <= t <= 87769), into
// h[k * search_lanes + j] (h 16-byte aligned), and the sum over k of t times the weight w_k of
// half k into sums[j]. `weights` (32-byte aligned) holds each w_k in [0, 2^31) as a 64-bit
// integer twice, for each eight halves 8 i ... 8 i + 7 in the order 8 i + c, 8 i + c + 4 for
// c = 0 ... 3 (walk_weight_at); with |t w_k| < 2^49 and at most 2048 halves, every sum is exact.
// Returns whether some byte's code is below 33 (whitespace among them).
using parse_walk_lanes = bool (*)(const char* p, std::size_t stride, std::size_t words,
                                  const std::int64_t* weights, std::int32_t* h,
                                  std::int64_t* sums) noexcept;

// Where half k's weight lies in the `weights` of parse_walk_lanes, and again one place after.
constexpr std::size_t walk_weight_at(std::size_t k) noexcept {
  return 16 * (k / 8) + 4 * (k % 4) + 2 * (k % 8 / 4);
}

// The walk by search_lanes chains over the halves h of parse_walk_lanes, each word in two steps
// a = a * (10^4 mod m) + t exactly as a chain of the blocks steps, `s.base` being 10^4 mod m. So
// a stays congruent to the walk's residue and |a| <= m / 2 + 2^10 + 195536.
// From word `from` on, steps a[] over the words; returns the index of the first word before which
// or after one of whose two steps some chain's a lies in [low, high], each a above m / 2 at word
// 0 taken as a - m first. Then before[] holds the values before it, a[] those after
// it and bit j of `near` is set for each chain j whose a did; or, with `near` 0, it returns
// `words`, a[] the values there. `ahead`, where not null, is asked into the cache, 256 bytes a
// word: the next window's bytes.
// Preconditions: a[j] integers, in [0, m) where `from` is 0, else |a[j]| < 2^31; m in
// 1 ... 2^31; low <= high, integers below 2^31 in magnitude.
using walk_words = std::size_t (*)(const std::int32_t* h, std::size_t from, std::size_t words,
                                   const chain_step& s, const char* ahead, double low, double high,
                                   double* a, double* before, std::uint32_t& near) noexcept;

}  // namespace leftrem
