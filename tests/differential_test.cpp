// Randomized: both programs against exact big-number arithmetic, over lengths up to a few
// thousand digits and moduli across the whole 32-bit range.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/arith/mul_high.hpp"
#include "leftrem/fold.hpp"
#include "rightrem/weigh.hpp"
#include "support.hpp"

namespace {

using testing_support::exact_mod;

std::int32_t random_modulus(std::mt19937_64& rng) {
  switch (rng() % 4) {
    case 0:  // anywhere in the 32-bit range
      break;
    case 1:  // small
      return static_cast<std::int32_t>(rng() % 1000) + 1;
    case 2:
      return testing_support::edge_moduli()[static_cast<std::size_t>(
          rng() % testing_support::edge_moduli().size())];
    default:  // near a power of two
      return static_cast<std::int32_t>((1u << (rng() % 31)) + (rng() % 5) - 2) | 1;
  }
  std::int32_t b;
  do
    b = static_cast<std::int32_t>(static_cast<std::uint32_t>(rng()));
  while (b == 0);
  return b;
}

void expect_exact(const std::string& s, std::int32_t b) {
  const auto exact = static_cast<std::int32_t>(exact_mod(s, remtools::magnitude(b)));
  const auto v = testing_support::view(s);
  for (const remtools::kernel k : remtools::available_kernels()) {
    ASSERT_EQ(leftrem::fold_remainder(v, b, k), exact) << remtools::kernel_name(k);
    ASSERT_EQ(rightrem::weigh_remainder(v, b, k), exact) << remtools::kernel_name(k);
  }
  ASSERT_EQ(leftrem::fold_bytes({s.data(), s.size()}, b), exact);
  ASSERT_EQ(rightrem::weigh_bytes({s.data(), s.size()}, b), exact);
}

TEST(Differential, RandomNumbersAgainstExactArithmetic) {
  std::mt19937_64 rng(20261222);
  for (int i = 0; i < 3000; ++i) {
    const auto n = static_cast<std::size_t>(rng() % 5000);
    const std::int32_t b = random_modulus(rng);
    SCOPED_TRACE("length " + std::to_string(n) + " mod " + std::to_string(b));
    expect_exact(testing_support::random_digits(rng, n), b);
  }
}

TEST(Differential, LongNumbersAgainstExactArithmetic) {
  std::mt19937_64 rng(99);
  for (const std::size_t n : {65536u, 100003u, 1000000u}) {
    const std::string s = testing_support::random_digits(rng, n);
    for (int i = 0; i < 4; ++i) {
      const std::int32_t b = random_modulus(rng);
      SCOPED_TRACE("length " + std::to_string(n) + " mod " + std::to_string(b));
      expect_exact(s, b);
    }
  }
}

// Numbers that mix in other bytes of every kind at random rates: every kernel against the plain
// loops, and where every byte has a value of 0 ... 79, against exact arithmetic. The value of
// such bytes is that of the digits v % 10 plus ten times that of the digits v / 10.
TEST(Differential, MixedNumbersAgainstThePlainLoopsAndExactArithmetic) {
  using testing_support::other_kind;
  std::mt19937_64 rng(20261223);
  for (int i = 0; i < 1500; ++i) {
    const auto n = static_cast<std::size_t>(rng() % 12000);
    const std::int32_t b = random_modulus(rng);
    const auto kind = static_cast<other_kind>(rng() % 3);
    const std::size_t every = std::size_t{1} << (rng() % 14);
    SCOPED_TRACE("length " + std::to_string(n) + " mod " + std::to_string(b) + " kind " +
                 std::to_string(static_cast<int>(kind)) + " one in " + std::to_string(every));
    const std::string s = testing_support::mixed_digits(rng, n, kind, every);
    const std::int32_t left = leftrem::fold_bytes({s.data(), s.size()}, b);
    const std::int32_t right = rightrem::weigh_bytes({s.data(), s.size()}, b);
    const auto v = testing_support::view(s);
    for (const remtools::kernel k : remtools::available_kernels()) {
      ASSERT_EQ(leftrem::fold_remainder(v, b, k), left) << remtools::kernel_name(k);
      ASSERT_EQ(rightrem::weigh_remainder(v, b, k), right) << remtools::kernel_name(k);
    }
    if (kind != other_kind::letters) continue;
    std::string units = s;
    std::string tens = s;
    for (std::size_t j = 0; j < s.size(); ++j) {
      units[j] = static_cast<char>('0' + (s[j] - '0') % 10);
      tens[j] = static_cast<char>('0' + (s[j] - '0') / 10);
    }
    const std::uint32_t m = remtools::magnitude(b);
    const auto exact = static_cast<std::int32_t>(
        (std::uint64_t{exact_mod(units, m)} + 10ull * exact_mod(tens, m)) % m);
    ASSERT_EQ(left, exact);
    ASSERT_EQ(right, exact);
  }
}

// The high multiply that targets without a 128-bit type use, against exact arithmetic and,
// where the compiler has one, against the 128-bit product: every carry between the 32-bit
// halves is reached by the values at the halves' bounds.
TEST(Differential, HighMultiplyFromHalves) {
  std::vector<std::uint64_t> edges;
  for (const std::uint64_t half :
       {0ull, 1ull, 2ull, 0x7fffffffull, 0x80000000ull, 0xfffffffeull, 0xffffffffull}) {
    edges.push_back(half);
    edges.push_back(half << 32);
    edges.push_back(half << 32 | 0xffffffff);
    edges.push_back(half << 32 | half);
  }
  edges.push_back((1ull << 32) + 1);
  edges.push_back((1ull << 63) + 1);
  edges.push_back(UINT64_MAX / 3);
  std::mt19937_64 rng(64);
  for (int i = 0; i < 200; ++i)
    edges.push_back(rng() >> (rng() % 64));
  for (const std::uint64_t a : edges) {
    for (const std::uint64_t b : edges) {
      const std::uint64_t exact = testing_support::exact_mul_high(a, b);
      ASSERT_EQ(remtools::mul_high_portable(a, b), exact) << a << " * " << b;
      ASSERT_EQ(remtools::mul_high(a, b), exact) << a << " * " << b;
    }
  }
  if (!remtools::has_wide_multiply) return;  // mul_high_wide is the portable form there
  for (int i = 0; i < 1000000; ++i) {
    const std::uint64_t a = rng() >> (rng() % 64);
    const std::uint64_t b = rng();
    ASSERT_EQ(remtools::mul_high_portable(a, b), remtools::mul_high_wide(a, b)) << a << " * " << b;
  }
}

}  // namespace
