// Both remainder loops: the defined examples, the bounds of 32-bit arithmetic, and every fast
// kernel against the plain per-byte loop it must match bit for bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#include <unistd.h>
#endif

#include "common/arith/byte_values.hpp"
#include "common/arith/eight_digits.hpp"
#include "common/arith/reducer.hpp"
#include "common/bytes/ascii.hpp"
#include "common/bytes/avx2/values.hpp"
#include "common/bytes/scan.hpp"
#include "common/bytes/values.hpp"
#include "common/machine/builtins.hpp"
#include "common/os/aligned_bytes.hpp"
#include "common/os/system.hpp"
#include "common/store/packed_number.hpp"
#include "common/work/parallel.hpp"
#include "common/work/split.hpp"
#include "leftrem/avx2/fold.hpp"
#include "leftrem/fold.hpp"
#include "leftrem/lanes.hpp"
#include "rightrem/weigh.hpp"
#include "support.hpp"

namespace {

using remtools::kernel;
using testing_support::edge_moduli;
using testing_support::exact_mod;
using testing_support::view;

// Every way of computing each program's result must agree with its plain loop, and for a
// number of digits only, with exact arithmetic.
void expect_consistent(const std::string& s, std::int32_t b) {
  const std::int32_t left = leftrem::fold_bytes({s.data(), s.size()}, b);
  const std::int32_t right = rightrem::weigh_bytes({s.data(), s.size()}, b);
  const auto v = view(s);
  // The kernels' precondition: both runs of digits exactly as long as they are. A run reported
  // too short hides behind the plain loop, which gives the same result.
  const std::size_t first_other = s.find_first_not_of("0123456789");
  const std::size_t last_other = s.find_last_not_of("0123456789");
  ASSERT_EQ(v.leading_digits(), first_other == std::string::npos ? s.size() : first_other);
  ASSERT_EQ(v.trailing_digits(),
            last_other == std::string::npos ? s.size() : s.size() - 1 - last_other);
  ASSERT_EQ(remtools::find_nondigit_swar(s.data(), s.size()), v.leading_digits());
  for (const kernel k : remtools::available_kernels()) {
    ASSERT_EQ(leftrem::fold_remainder(v, b, k), left) << remtools::kernel_name(k);
    ASSERT_EQ(rightrem::weigh_remainder(v, b, k), right) << remtools::kernel_name(k);
  }
  // The packed form that a pipe gives, built in pieces that split its blocks anywhere.
  remtools::packed_number packed;
  for (std::size_t i = 0; i < s.size(); i += 97) {
    const std::size_t n = std::min<std::size_t>(97, s.size() - i);
    ASSERT_TRUE(packed.append(s.data() + i, n, remtools::find_nondigit(s.data() + i, n) == n));
  }
  // The one pass over bytes that must hold no whitespace.
  const bool spaceless = s.find_first_of(" \t\n\v\f\r") == std::string::npos;
  ASSERT_EQ(leftrem::fold_digits({s.data(), s.size()}, b),
            spaceless ? std::optional<std::int32_t>(left) : std::nullopt);
  ASSERT_EQ(rightrem::weigh_digits({s.data(), s.size()}, b),
            spaceless ? std::optional<std::int32_t>(right) : std::nullopt);
  ASSERT_EQ(leftrem::fold_packed(packed, b), left) << "packed";
  ASSERT_EQ(rightrem::weigh_packed(packed, b), right) << "packed";
  if (v.leading_digits() == s.size()) {
    const auto exact = static_cast<std::int32_t>(exact_mod(s, remtools::magnitude(b)));
    ASSERT_EQ(left, exact);
    ASSERT_EQ(right, exact);
  }
}

// Every scan, by the kernel picked and by the portable one, against its definition: the bytes
// at the edges of each class at every position of runs of digits and of letters, every byte
// value at the positions next to the kernels' strides, a second marked byte after the first.
TEST(Scans, EveryByteAgainstItsDefinition) {
  using remtools::digit_value;
  const auto negative = [](char c) { return digit_value(c) < 0; };
  const auto nondigit = [](char c) { return !remtools::is_digit(c); };
  const auto space = [](char c) { return remtools::is_space(c); };
  const auto first = [](const std::string& s, auto marks) {
    return static_cast<std::size_t>(std::find_if(s.begin(), s.end(), marks) - s.begin());
  };
  const auto trailing = [](const std::string& s, auto marks) {
    return static_cast<std::size_t>(std::find_if(s.rbegin(), s.rend(), marks) - s.rbegin());
  };
  const auto check = [&](const std::string& s) {
    const char* p = s.data();
    const std::size_t n = s.size();
    ASSERT_EQ(remtools::find_nondigit(p, n), first(s, nondigit));
    ASSERT_EQ(remtools::find_nondigit_swar(p, n), first(s, nondigit));
    ASSERT_EQ(remtools::count_trailing_digits(p, n), trailing(s, nondigit));
    ASSERT_EQ(remtools::count_trailing_digits_swar(p, n), trailing(s, nondigit));
    ASSERT_EQ(remtools::find_negative(p, n), first(s, negative));
    ASSERT_EQ(remtools::find_negative_swar(p, n), first(s, negative));
    ASSERT_EQ(remtools::count_trailing_nonnegative(p, n), trailing(s, negative));
    ASSERT_EQ(remtools::count_trailing_nonnegative_swar(p, n), trailing(s, negative));
    ASSERT_EQ(remtools::find_space(p, n), first(s, space));
    ASSERT_EQ(remtools::find_space_swar(p, n), first(s, space));
  };
  const char edges[] = {'\0', '\x08', '\t', '\r', '\x0e', '\x1f', ' ',    '!',    '/',
                        '0',  '9',    ':',  'a',  '\x7f', '\x80', '\xaf', '\xb0', '\xff'};
  std::vector<std::size_t> lengths;
  for (std::size_t n = 1; n <= 72; ++n)
    lengths.push_back(n);
  for (const std::size_t n : {95u, 96u, 97u, 127u, 128u, 129u, 200u})
    lengths.push_back(n);
  for (const char background : {'7', 'q'}) {
    for (const std::size_t n : lengths) {
      SCOPED_TRACE("length " + std::to_string(n) + " in " + background);
      const std::string run(n, background);
      check(run);
      for (std::size_t i = 0; i < n; ++i) {
        for (const char c : edges) {
          std::string s = run;
          s[i] = c;
          check(s);
          s[std::min(n - 1, (i + n) / 2 + (n - i) % 3)] = '\x90';  // a second one after it
          check(s);
        }
      }
      for (const std::size_t i : {std::size_t{0}, n / 2, n - 1}) {
        for (int c = 0; c < 256; ++c) {
          std::string s = run;
          s[i] = static_cast<char>(c);
          check(s);
        }
      }
    }
  }
}

// A stretch's summary against its definition: where whitespace first ends the number, and the
// first and the last other byte before that, on stretches that start past 0.
TEST(Scans, SummaryOfAStretch) {
  std::mt19937_64 rng(11);
  const char others[] = {'-', 'x', '\0', '\xff', ':', ' ', '\n', '\t'};
  for (int round = 0; round < 20000; ++round) {
    const auto n = static_cast<std::size_t>(rng() % 300);
    std::string s = testing_support::random_digits(rng, n);
    const auto marks = static_cast<std::size_t>(rng() % 4);
    for (std::size_t k = 0; k < marks && n != 0; ++k)
      s[static_cast<std::size_t>(rng() % n)] = others[rng() % sizeof others];
    const std::size_t from = n == 0 ? 0 : static_cast<std::size_t>(rng() % (n + 1));
    remtools::run_summary want;
    for (std::size_t i = from; i < n; ++i) {
      if (remtools::is_space(s[i])) {
        want.end = i;
        break;
      }
      if (!remtools::is_digit(s[i])) {
        if (want.first_other == remtools::run_summary::none) want.first_other = i;
        want.last_other = i;
      }
    }
    const remtools::run_summary got = remtools::summarize_run(s.data(), from, n);
    ASSERT_EQ(got.end, want.end) << s << " from " << from;
    ASSERT_EQ(got.first_other, want.first_other) << s << " from " << from;
    ASSERT_EQ(got.last_other, want.last_other) << s << " from " << from;
  }
}

TEST(Loops, DefinedExamples) {
  const struct {
    std::string a;
    std::int32_t b;
    std::int32_t left, right;
  } examples[] = {
      {"100", 7, 2, 2},
      {"17", 5, 2, 2},
      {"", 7, 0, 0},
      {"0", 9, 0, 0},
      {"00017", 5, 2, 2},
      {"17", -5, 2, 2},
      {"5", 7, 5, 5},
      {"123456789", 1, 0, 0},
      {"123456789", -1, 0, 0},
      {std::string(20, '9'), 7, 1, 1},
      {"-1", 7, -1, -1},  // a hyphen-minus counts as -3
      {"-", 7, -3, -3},
      {"+", 7, -5, -5},
      {"\xff", 100, -49, -49},  // the byte 255 is -1 before the 48 comes off
      {"9\x80", 1000, -86, -86},
  };
  for (const auto& e : examples) {
    SCOPED_TRACE(e.a + " mod " + std::to_string(e.b));
    EXPECT_EQ(leftrem::fold_bytes({e.a.data(), e.a.size()}, e.b), e.left);
    EXPECT_EQ(rightrem::weigh_bytes({e.a.data(), e.a.size()}, e.b), e.right);
    expect_consistent(e.a, e.b);
  }
}

// Where the 32-bit loops would overflow, the result is still exact; at the 32-bit bounds the
// largest dividends occur.
TEST(Loops, BoundsOfThirtyTwoBitArithmetic) {
  for (const std::int32_t b : edge_moduli()) {
    SCOPED_TRACE(b);
    for (std::size_t n = 1; n <= 40; ++n)
      expect_consistent(std::string(n, '9'), b);
    const std::uint32_t m = remtools::magnitude(b);
    const std::string top = std::to_string(m - 1);  // running remainder m - 1 ...
    expect_consistent(top + "9", b);                // ... then the largest dividend 10m - 1
    expect_consistent(top + "99999999999999999", b);
  }
}

TEST(Reducer, ExactOverTheWholeNumeratorRange) {
  std::mt19937_64 rng(7);
  for (const std::int32_t b : edge_moduli()) {
    const std::uint32_t m = remtools::magnitude(b);
    const remtools::reducer red(m);
    std::vector<std::uint64_t> xs = {0,
                                     1,
                                     m - 1ull,
                                     m,
                                     m + 1ull,
                                     2ull * m - 1,
                                     2ull * m,
                                     UINT64_MAX,
                                     UINT64_MAX - 1,
                                     1ull << 63,
                                     (1ull << 63) - 1,
                                     UINT64_MAX / m * m,
                                     UINT64_MAX / m * m - 1};
    for (int i = 0; i < 2000; ++i)
      xs.push_back(rng() >> (rng() % 64));
    for (const std::uint64_t x : xs) {
      ASSERT_EQ(red.reduce(x), x % m) << x << " mod " << m;
      ASSERT_LT(red.reduce_lazy(x), 2ull * m);
      ASSERT_EQ(red.reduce_lazy(x) % m, x % m);
    }
    for (std::uint64_t e : {0ull, 1ull, 8ull, 16ull, 512ull, 2048ull, 123457ull}) {
      EXPECT_EQ(red.pow10(e), testing_support::exact_pow10_mod(e, m)) << "10^" << e << " mod " << m;
    }
  }
}

// Lengths around every stride of the kernels: eight and sixteen digits, a batch of 256, a
// rightrem block of 512, and the 2048 digits from which leftrem splits into chains, up to two
// of the largest plus one.
std::vector<std::size_t> edge_lengths() {
  std::vector<std::size_t> n;
  for (std::size_t i = 0; i <= 40; ++i)
    n.push_back(i);
  for (const std::size_t stride : {256u, 512u, 2048u}) {
    for (std::size_t k = 1; k * stride <= 4096; ++k) {
      for (const int d : {-17, -16, -9, -8, -1, 0, 1, 8, 15, 16, 17}) {
        n.push_back(static_cast<std::size_t>(static_cast<long>(k * stride) + d));
      }
    }
  }
  n.push_back(2 * 2048 + 1);
  return n;
}

// The kernels on offer follow from the build and the CPU, and the fastest is the one that runs.
// REMTOOLS_EXPECT_KERNEL, when set, names the kernel the caller knows this machine must run.
TEST(Kernels, TheFastestBuiltKernelRuns) {
  std::vector<kernel> want = {kernel::portable};
#if defined(REMTOOLS_HAVE_NEON)
  want.push_back(kernel::neon);
#elif defined(REMTOOLS_HAVE_AVX2)
  if (remtools::cpu_supports_avx2()) want.push_back(kernel::avx2);
#endif
  const auto got = remtools::available_kernels();
  EXPECT_EQ(std::vector<kernel>(got.begin(), got.end()), want);
  EXPECT_EQ(remtools::best_kernel(), want.back());
  std::cout << "best kernel: " << remtools::kernel_name(remtools::best_kernel()) << '\n';
  if (const char* expected = std::getenv("REMTOOLS_EXPECT_KERNEL")) {
    EXPECT_STREQ(remtools::kernel_name(remtools::best_kernel()), expected);
  }
}

TEST(Kernels, MatchThePlainLoopsAtEdgeLengths) {
  std::mt19937_64 rng(1);
  const auto lengths = edge_lengths();
  for (const std::int32_t b : edge_moduli()) {
    SCOPED_TRACE(b);
    for (const std::size_t n : lengths) {
      expect_consistent(testing_support::random_digits(rng, n), b);
      expect_consistent(std::string(n, '9'), b);
      expect_consistent(std::string(n, '0'), b);
    }
  }
}

// A byte outside 0 ... 9 at any position hands the rest over to the plain loop; the bytes next
// to the digits in ASCII ('/' and ':') are the ones a sloppy range check lets through.
TEST(Kernels, NonDigitAtEveryPosition) {
  std::mt19937_64 rng(2);
  const char others[] = {'/', ':', '-', '\x80', '\xff', ' ', '\0', 'a'};
  const std::string base = testing_support::random_digits(rng, 1100);
  for (const std::int32_t b : {7, 214748364, 2147483647, INT32_MIN}) {
    SCOPED_TRACE(b);
    for (std::size_t i = 0; i < base.size(); ++i) {
      std::string s = base;
      s[i] = others[i % sizeof others];
      expect_consistent(s, b);
    }
  }
  // Leading runs long enough for leftrem's chains, broken near their seams.
  const std::string long_base = testing_support::random_digits(rng, 4200);
  for (const std::size_t i : {0u, 1u, 2047u, 2048u, 2049u, 4095u, 4096u, 4097u, 4199u}) {
    std::string s = long_base;
    s[i] = ':';
    for (const std::int32_t b : edge_moduli())
      expect_consistent(s, b);
  }
  // Other bytes in several blocks of the packed form, with packed blocks before, between and
  // after them.
  for (const auto& at : {std::vector<std::size_t>{200, 1000}, {0, 4199}, {160, 1700, 3500}}) {
    std::string s = long_base;
    for (const std::size_t i : at)
      s[i] = ':';
    for (const std::int32_t b : edge_moduli())
      expect_consistent(s, b);
  }
  // Runs of the packed form of every shape: a block kept as it came alone, first, last, runs of
  // either kind at either end and alternating, the tail empty and full. A ':' leaves the
  // remainder's sign as it is; after zeros, a '-' or a '.' that ends its block starts the
  // packed run after it from a negative remainder, and a '-' first does for most moduli.
  constexpr std::size_t block = remtools::packed_number::block_size;
  std::vector<std::size_t> alternate;
  for (std::size_t k = 0; k < 27; k += 2)
    alternate.push_back(k * block + k % 151);
  const struct {
    std::size_t length;
    std::vector<std::size_t> at;
    bool zeros_before = false;  // all digits before the last of `at` are '0'
    bool zeros_after = false;   // and after the first, from two blocks before its block on
    std::size_t one = 0;        // where, if not 0, a '1' goes among those zeros
  } shapes[] = {
      {block, {0}},
      {block, {block - 1}, true},
      {block + 1, {block}},
      {2 * block, {block - 1}, true},
      {27 * block, {0}},
      {27 * block, {block - 1}, true},
      {27 * block, {27 * block - 1}},
      {27 * block, {0, block, 2 * block + 7, 26 * block}},
      {27 * block, {block, 2 * block, 25 * block, 26 * block + 150}},
      {27 * block + 151, {26 * block + 5}},
      {27 * block + 151, {27 * block + 150}},
      {27 * block + 151, {3 * block - 1}, true},
      {27 * block + 151, alternate},
      {27 * block, {20 * block}, false, true},
      {27 * block + 100, {20 * block, 22 * block + 3}, false, true},
      {27 * block, {20 * block}, false, true, 19 * block + 18},  // words of 1 and 0
  };
  std::vector<std::int32_t> moduli = edge_moduli();
  for (const std::int32_t b : {10000001, -10000001, 10000000, 9999999})
    moduli.push_back(b);
  const std::string runs_base = testing_support::random_digits(rng, 27 * block + 151);
  for (const auto& shape : shapes) {
    for (const char c : {':', '-', '.'}) {
      std::string s = runs_base.substr(0, shape.length);
      if (shape.zeros_before) s.replace(0, shape.at.back(), shape.at.back(), '0');
      if (shape.zeros_after) {
        const std::size_t from = shape.at.front() / block * block - 2 * block;
        s.replace(from, s.size() - from, s.size() - from, '0');
        if (shape.one != 0) s[shape.one] = '1';
      }
      for (const std::size_t i : shape.at)
        s[i] = c;
      SCOPED_TRACE(std::string(1, c) + " in " + std::to_string(shape.length) + " bytes at " +
                   std::to_string(shape.at.front()));
      for (const std::int32_t b : moduli)
        expect_consistent(s, b);
    }
  }
}

// ---- Inputs that drive each fold to the bound its reductions rely on

// The step of the reducer: x less floor(x M / 2^64) m, M = floor((2^64 - 1) / m), in [0, 2m).
std::uint64_t barrett_step(std::uint64_t x, std::uint32_t m) {
  return x - testing_support::exact_mul_high(x, UINT64_MAX / m) * m;
}

std::uint64_t power_of_ten(unsigned digits) {
  std::uint64_t p = 1;
  for (unsigned i = 0; i < digits; ++i)
    p *= 10;
  return p;
}

// Groups of `digits` digits for one Horner chain, each step of which multiplies by
// 10^exponent mod m: `steps` groups, each below 10^digits.
struct chain {
  std::uint32_t m;
  unsigned digits;
  std::uint64_t exponent;

  std::uint64_t base() const { return testing_support::exact_pow10_mod(exponent, m); }
  std::uint64_t groups_below() const { return power_of_ten(digits); }

  // Each group the one that leaves the largest value in a chain kept below 2m by barrett_step
  // alone, from `start`: the last x of one of the quotients below the top of the step's range.
  // Once the step's range reaches 2^64, the largest groups.
  std::vector<std::uint64_t> climbing_lazily(std::size_t steps, std::uint64_t start = 0) const {
    const std::uint64_t b = base();
    const std::uint64_t top_group = groups_below() - 1;
    const std::uint64_t inverse = UINT64_MAX / m;
    auto quotient = [&](std::uint64_t x) { return testing_support::exact_mul_high(x, inverse); };
    std::vector<std::uint64_t> g;
    std::uint64_t acc = start;
    bool past = false;
    for (std::size_t k = 0; k < steps; ++k) {
      const std::uint64_t lo = acc * b;  // below 2^63
      if (past || lo > UINT64_MAX - top_group) {
        past = true;
        g.push_back(top_group);
        continue;
      }
      const std::uint64_t top = lo + top_group;
      std::uint64_t best = top;
      const std::uint64_t q_top = quotient(top);
      for (std::uint64_t q = q_top; q + 3 > q_top && q > 0; --q) {
        // The least x with quotient q lies in [q m, (q + 1) m].
        std::uint64_t from = q * m;
        std::uint64_t to = from > top - m ? top : from + m;
        while (from < to) {
          const std::uint64_t mid = from + (to - from) / 2;
          if (quotient(mid) >= q) {
            to = mid;
          } else {
            from = mid + 1;
          }
        }
        if (from > lo && barrett_step(from - 1, m) > barrett_step(best, m)) best = from - 1;
      }
      g.push_back(best - lo);
      acc = barrett_step(best, m);
    }
    return g;
  }

  // Each group the largest that leaves the chain's value at r mod m.
  std::vector<std::uint64_t> running_at(std::uint64_t r, std::size_t steps) const {
    const std::uint64_t b = base();
    std::vector<std::uint64_t> g;
    std::uint64_t value = 0;
    for (std::size_t k = 0; k < steps; ++k) {
      const std::uint64_t least = (r + m - value * b % m) % m;
      g.push_back(least + (groups_below() - 1 - least) / m * m);
      value = r;
    }
    return g;
  }

  // For groups below m: each group one that makes the next step's product, value * base, t mod m
  // or the nearest below t that a group reaches; the last group the largest.
  std::vector<std::uint64_t> product_at(std::uint64_t t, std::size_t steps,
                                        std::uint64_t start = 0) const {
    const std::uint64_t b = base();
    const std::uint64_t b_inverse = inverse_mod(b);
    std::vector<std::uint64_t> g;
    std::uint64_t value = start;
    for (std::size_t k = 0; k + 1 < steps; ++k) {
      std::uint64_t group = m;
      for (std::uint64_t d = 0; group >= groups_below(); ++d) {
        if (d == 100000) {
          ADD_FAILURE() << "no group reaches near " << t << " mod " << m;
          return g;
        }
        const std::uint64_t value_wanted = (t + m - d % m) % m * b_inverse % m;
        group = (value_wanted + m - value * b % m) % m;
      }
      g.push_back(group);
      value = (value * b + group) % m;
    }
    g.push_back(groups_below() - 1);
    return g;
  }

  std::uint64_t inverse_mod(std::uint64_t a) const {  // a and m coprime
    std::int64_t r0 = m, r1 = static_cast<std::int64_t>(a), s0 = 0, s1 = 1;
    while (r1 != 0) {
      const std::int64_t q = r0 / r1;
      std::tie(r0, r1) = std::make_pair(r1, r0 - q * r1);
      std::tie(s0, s1) = std::make_pair(s1, s0 - q * s1);
    }
    EXPECT_EQ(r0, 1) << a << " has no inverse mod " << m;
    return static_cast<std::uint64_t>((s0 % std::int64_t{m} + m) % m);
  }
};

std::string in_digits(const std::vector<std::uint64_t>& groups, unsigned digits) {
  std::string s;
  for (const std::uint64_t g : groups) {
    const std::string v = std::to_string(g);
    s += std::string(digits - v.size(), '0') + v;
  }
  return s;
}

std::string repeated(const std::string& s, std::size_t times) {
  std::string r;
  for (std::size_t i = 0; i < times; ++i)
    r += s;
  return r;
}

// leftrem's packed words: 64 words in 8 blocks, so 8 chains of 8 words, each the same.
std::string as_words(const std::vector<std::uint64_t>& eight) {
  return repeated(in_digits(eight, 19), 8);
}

// leftrem's groups of 16 digits: 4096 digits, 8 chains of 32 groups, each the same.
std::string as_groups(const std::vector<std::uint64_t>& thirty_two) {
  return repeated(in_digits(thirty_two, 16), 8);
}

// leftrem's chains of lanes.hpp: block k all of group k, so all 32 chains alike.
std::string as_lanes(const std::vector<std::uint64_t>& groups) {
  std::string s;
  for (const std::uint64_t g : groups)
    s += repeated(in_digits({g}, 8), leftrem::simd_chains);
  return s;
}

// The chains of lanes.hpp through the kernels for bytes of value 0 ... 79: a first block of
// groups of value 10 (the last byte ':'), from which the chains go on by the groups that put
// the product at t mod m, and a last block of the largest groups, all bytes 127.
std::string as_value_lanes(std::uint32_t m, std::uint64_t t) {
  std::string s = repeated("0000000:", leftrem::simd_chains);
  s += as_lanes(chain{m, 8, 256}.product_at(t, 8, 10));
  s.replace(s.size() - leftrem::block_digits, leftrem::block_digits, leftrem::block_digits, '\x7f');
  return s;
}

// rightrem's packed words: 64 words, one block of the word sums, whose weights are
// 10^(19 (63 - i)) mod m; random but for the last, which weighs 1 and makes the low half of the
// 128-bit sum 2^64 - 1.
std::string word_sum_at_its_low_top(std::uint32_t m) {
  std::mt19937_64 rng(m);
  std::vector<std::uint64_t> w(64), weight(64);
  for (std::size_t i = 0; i < 64; ++i)
    weight[i] = testing_support::exact_pow10_mod(19 * (63 - i), m);
  for (;;) {
    std::uint64_t low = 0;
    for (std::size_t i = 0; i < 63; ++i) {
      w[i] = rng() % power_of_ten(19);
      low += w[i] * weight[i];  // wraps on purpose: the low half
    }
    w[63] = UINT64_MAX - low;
    if (w[63] < power_of_ten(19)) break;
  }
  return in_digits(w, 19);
}

// 10^exponent mod m, and (2^64 - 1) mod m, the most that a lazy step may leave above m, near m.
bool base_near_m(std::uint64_t exponent, std::uint32_t m) {
  return testing_support::exact_pow10_mod(exponent, m) >= m / 100 * 99 &&
         UINT64_MAX % m >= m / 10 * 9;
}

// Above 2^31 - 10^8, and a power of ten has an inverse mod m.
bool near_the_top_coprime_to_ten(std::uint32_t m) {
  return m > 2147483648u - 100000000 && m % 2 != 0 && m % 5 != 0;
}

// leftrem's packed words in two parts of 36: in each, 32 words of nines through the chains, then
// 4 words through one chain from the chains' value.
std::string words_after_the_chains_of_a_part(std::uint32_t m) {
  const std::string chains(32 * 19, '9');
  const std::uint64_t r = testing_support::exact_mod(chains, m);
  const std::string part = chains + in_digits(chain{m, 19, 19}.climbing_lazily(4, r), 19);
  return part + part;
}

std::uint64_t digit_weight_sum(std::uint32_t m) {
  std::uint64_t sum = 0;
  for (std::uint64_t j = 0; j < 64; ++j)
    sum += testing_support::exact_pow10_mod(8 * j, m);
  return sum;
}

// For each stated bound: the moduli that reach it (the first two found from 2^31 - 1 down), and
// the digits that drive the values of the fold's steps to it, through every kernel, the packed
// form and the one pass, against the plain loops and exact arithmetic, with either sign.
TEST(Kernels, AtTheBoundOfEachFold) {
  const struct {
    const char* bound;
    bool (*reaches)(std::uint32_t m);
    std::string (*digits)(std::uint32_t m);
    unsigned parts = 1;  // the halves of the number, where 2, as two parts of a split
  } table[] = {
      // fold_words: a chain below m, so acc * (10^19 mod m) + word < 2^62 + 10^19. Below 2m, as
      // a lazy step leaves it, the words that carry it upwards pass 2^64.
      {"packed words, a chain carried up by lazy steps",
       [](std::uint32_t m) { return base_near_m(19, m); },
       [](std::uint32_t m) {
         return as_words(chain{m, 19, 19}.climbing_lazily(8));
       }},
      {"packed words, the chain at m - 1 and the largest words after it",
       [](std::uint32_t m) { return base_near_m(19, m); },
       [](std::uint32_t m) {
         return as_words(chain{m, 19, 19}.running_at(m - 1, 8));
       }},
      // The same for the words after a part's chains.
      {"packed words in two parts, the last words of each carried up by lazy steps",
       [](std::uint32_t m) { return base_near_m(19, m); }, words_after_the_chains_of_a_part, 2},
      // fold_digit_groups: chains below 2m, so acc * (10^16 mod m) + group < 2^63 + 10^16.
      {"groups of sixteen digits, chains at their lazy top",
       [](std::uint32_t m) { return base_near_m(16, m); },
       [](std::uint32_t m) {
         return as_groups(chain{m, 16, 16}.climbing_lazily(32));
       }},
      // The chains of lanes.hpp: |a| < 2^31, from a product reduced to within m/2 and a group
      // below 10^8; above 2^31 - 10^8, a product reduced into [0, m) and a group pass 2^31.
      // 4096 below m: the quotient's estimate is within 2^-21 of the product over m, so that a
      // remainder nearer m may come out just below 0 instead.
      {"chains of eight-digit groups, the product's remainder near m", near_the_top_coprime_to_ten,
       [](std::uint32_t m) {
         return as_lanes(chain{m, 8, 256}.product_at(m - 4096, 8));
       }},
      {"chains of eight-digit groups, the product's remainder near m/2",
       near_the_top_coprime_to_ten,
       [](std::uint32_t m) {
         return as_lanes(chain{m, 8, 256}.product_at(m / 2, 8));
       }},
      // The same chains on bytes of value 0 ... 79: a group adds at most 79 * 11111111, and with
      // the product's remainder near m/2 the chains come nearest 2^31.
      {"chains of eight-byte groups of values, the product's remainder near m/2",
       near_the_top_coprime_to_ten, [](std::uint32_t m) { return as_value_lanes(m, m / 2); }},
      {"chains of eight-byte groups of values, the product's remainder near m",
       near_the_top_coprime_to_ten, [](std::uint32_t m) { return as_value_lanes(m, m - 4096); }},
      // weigh_word_block: a 128-bit sum in two words, each reduced before they are combined; the
      // low word at its top, which the high word's share passes 2^64 if added to it unreduced.
      {"rightrem's word sums, the low half at 2^64 - 1",
       [](std::uint32_t m) { return m % 2 != 0; },  // 2^64 mod m is not 0
       word_sum_at_its_low_top},
      // The block sums of 512 digits, eight at a time (rightrem's blocks, leftrem's value
      // kernel): 64 * (10^8 - 1) * (weights below m) < 2^63.6, and with the value of the blocks
      // before times 10^512 below 2^64.
      {"digit block sums, all nines on the largest weights",
       [](std::uint32_t m) { return digit_weight_sum(m) >= 39ull * m; },
       [](std::uint32_t) { return std::string(1024, '9'); }},
      // The block sums of 512 bytes of value 0 ... 79: each product below 2^61, eight of them
      // below 2^64, the 64 of a block past it.
      {"rightrem's value block sums, all bytes 127 on the largest weights",
       [](std::uint32_t m) { return digit_weight_sum(m) >= 39ull * m; },
       [](std::uint32_t) { return std::string(1024, '\x7f'); }},
  };
  for (const auto& row : table) {
    std::vector<std::uint32_t> moduli;
    for (std::uint32_t m = 2147483647; moduli.size() < 2 && m > 2000000000; --m) {
      if (row.reaches(m)) moduli.push_back(m);
    }
    ASSERT_EQ(moduli.size(), 2u) << row.bound;
    for (const std::uint32_t m : moduli) {
      const std::string digits = row.digits(m);
      if (row.parts == 2) remtools::force_split(2, digits.size() / 2);
      for (const std::int32_t b : {static_cast<std::int32_t>(m), -static_cast<std::int32_t>(m)}) {
        SCOPED_TRACE(std::string(row.bound) + ", mod " + std::to_string(b));
        expect_consistent(digits, b);
      }
      remtools::force_split(0, 0);
    }
  }
}

namespace {

// x^e mod m, and the inverse of x mod m by the extended Euclid where x and m are coprime. They
// and expect_walk_words serve the test of a kernel that builds without AVX2 leave out.
[[maybe_unused]] std::uint64_t power_mod(std::uint64_t x, std::uint64_t e, std::uint64_t m) {
  std::uint64_t r = 1 % m;
  for (x %= m; e != 0; e >>= 1, x = x * x % m)
    if (e & 1) r = r * x % m;
  return r;
}

[[maybe_unused]] std::uint64_t inverse_mod(std::uint64_t x, std::uint64_t m) {
  std::int64_t a = static_cast<std::int64_t>(x % m), b = static_cast<std::int64_t>(m);
  std::int64_t u = 1, v = 0;
  while (b != 0) {
    const std::int64_t t = a / b;
    a -= t * b;
    std::swap(a, b);
    u -= t * v;
    std::swap(u, v);
  }
  return static_cast<std::uint64_t>(
      (u % static_cast<std::int64_t>(m) + static_cast<std::int64_t>(m)) %
      static_cast<std::int64_t>(m));
}

// A walk_words of lanes.hpp against exact residues. 32 chains of `words` words of bytes of every
// code, each chain from a start chosen so that its residue after one chosen step of four bytes,
// or the start itself, is a value at an edge of the look [low, high], just outside it, 0, or
// left to chance; the calls go from every word on where the last call stopped, as lane_walker
// makes them, and each must stop at the first word before which or after one of whose steps
// a chain's value is in the look, naming exactly those chains, their values before and after it
// congruent to the residues there and within m / 2 + 2^10 + 195536 of 0; or go to the end.
// Where the words are a multiple of 4, `parse` (a parse_walk_lanes) gives the kernel its halves,
// and they, its sums and its look at the codes below 33 must be the exact ones; elsewhere the
// test makes the halves itself.
[[maybe_unused]] void expect_walk_words(leftrem::walk_words kernel,
                                        leftrem::parse_walk_lanes parse) {
  std::mt19937_64 rng(29);
  constexpr std::size_t lanes = leftrem::search_lanes;
  constexpr std::int64_t low = -26536, high = 25769;
  const std::int64_t targets[] = {-26536, 25769, -26537, 25770, 0, -7, 17, 1000000};
  for (const std::uint64_t m :
       {2147483647ull, 2147483648ull, 999999937ull, 268435459ull, 1048583ull}) {
    const std::uint64_t base = power_mod(10, 4, m);
    const bool invertible = m % 2 != 0 && m % 5 != 0;
    const leftrem::chain_step step = {static_cast<double>(m), static_cast<double>(base),
                                      static_cast<double>(base) / static_cast<double>(m)};
    for (const std::size_t words :
         {std::size_t{24}, std::size_t{20}, std::size_t{26}, std::size_t{7}}) {
      SCOPED_TRACE(std::to_string(m) + ", " + std::to_string(words) + " words");
      const std::size_t stride = 8 * words + 8 * static_cast<std::size_t>(rng() % 3);
      std::string bytes(lanes * stride + 32, '\0');
      // Bytes of every code; for 20 words none below 33, which the parse must tell apart.
      const unsigned least_code = words == 20 ? 33 : 0;
      for (char& c : bytes)
        c = static_cast<char>(rng() % 4 == 0 ? least_code + rng() % (256 - least_code)
                                             : '0' + rng() % 10);
      bool low_codes = false;
      for (std::size_t c = 0; c < lanes; ++c) {
        for (std::size_t i = 0; i < 8 * words; ++i)
          low_codes |= static_cast<unsigned char>(bytes[c * stride + i]) < 33;
      }
      // h: each step's four bytes as the kernel takes them, half k of chain c at k * lanes + c.
      std::vector<std::int32_t> h(2 * words * lanes);
      ASSERT_EQ(reinterpret_cast<std::uintptr_t>(h.data()) % 16, 0u);
      // residue[c][k]: chain c's after k steps of four bytes.
      std::vector<std::vector<std::uint64_t>> residue(lanes);
      double a[lanes];
      for (std::size_t c = 0; c < lanes; ++c) {
        const std::size_t steps = 2 * words;
        std::vector<std::uint64_t> t(steps);  // each step's four bytes, mod m
        for (std::size_t j = 0; j < steps; ++j) {
          std::int64_t v = 0;
          for (std::size_t i = 0; i < 4; ++i)
            v = v * 10 + remtools::digit_value(bytes[c * stride + 4 * j + i]);
          h[j * lanes + c] = static_cast<std::int32_t>(v);
          t[j] = static_cast<std::uint64_t>(
              (v % static_cast<std::int64_t>(m) + static_cast<std::int64_t>(m)) %
              static_cast<std::int64_t>(m));
        }
        std::uint64_t start = rng() % m;
        // The step that ends at the target; for every ninth chain, the start itself.
        const std::size_t at = (c * 7 + words) % steps;
        const std::int64_t z = targets[c % std::size(targets)];
        if (c % 9 == 4) {
          start = static_cast<std::uint64_t>(z < 0 ? z + static_cast<std::int64_t>(m) : z);
        } else if (invertible && z != 1000000) {
          std::uint64_t sum = 0;
          for (std::size_t j = 0; j <= at; ++j)
            sum = (sum * base + t[j]) % m;
          const auto want =
              static_cast<std::uint64_t>(z < 0 ? z + static_cast<std::int64_t>(m) : z);
          start = (want + m - sum) % m * power_mod(inverse_mod(base, m), at + 1, m) % m;
        }
        a[c] = static_cast<double>(start);
        residue[c] = {start};
        for (std::size_t j = 0; j < steps; ++j)
          residue[c].push_back((residue[c].back() * base + t[j]) % m);
      }
      if (words % 4 == 0) {
        // The parse against the halves above and against exact sums, with weights below 2^31
        // at their largest and at random, each in its place.
        const std::size_t halves = 2 * words;
        const remtools::aligned_bytes memory =
            remtools::make_aligned_bytes(2 * halves * sizeof(std::int64_t));
        auto* const weights = reinterpret_cast<std::int64_t*>(memory.get());
        std::vector<std::int64_t> weight(halves);
        for (std::size_t k = 0; k < halves; ++k) {
          weight[k] = k % 3 == 0 ? 2147483647 : static_cast<std::int64_t>(rng() % 2147483648u);
          weights[leftrem::walk_weight_at(k)] = weights[leftrem::walk_weight_at(k) + 1] = weight[k];
        }
        std::vector<std::int32_t> parsed(h.size(), 0x5a5a5a5a);
        std::int64_t sums[lanes];
        ASSERT_EQ(parse(bytes.data(), stride, words, weights, parsed.data(), sums), low_codes);
        ASSERT_EQ(parsed, h);
        for (std::size_t c = 0; c < lanes; ++c) {
          std::int64_t sum = 0;
          for (std::size_t k = 0; k < halves; ++k)
            sum += h[k * lanes + c] * weight[k];
          ASSERT_EQ(sums[c], sum) << "chain " << c;
        }
      }
      // The chains' starts lie in [0, m); a step's value within the bound.
      const auto congruent = [&](double x, std::uint64_t r, bool start = false) {
        const auto v = static_cast<std::int64_t>(x);
        return static_cast<double>(v) == x &&
               std::llabs(v) <= static_cast<std::int64_t>(start ? m : m / 2 + 1024 + 195536) &&
               static_cast<std::uint64_t>(
                   (v % static_cast<std::int64_t>(m) + static_cast<std::int64_t>(m)) %
                   static_cast<std::int64_t>(m)) == r;
      };
      const auto in_look = [&](std::uint64_t r) {
        const std::int64_t v = r <= m / 2
                                   ? static_cast<std::int64_t>(r)
                                   : static_cast<std::int64_t>(r) - static_cast<std::int64_t>(m);
        return v >= low && v <= high;
      };
      std::size_t stops = 0;
      for (std::size_t i = 0; i < words;) {
        std::size_t first = words;
        std::uint32_t want = 0;
        for (std::size_t w = i; w < words && want == 0; ++w) {
          for (std::size_t c = 0; c < lanes; ++c) {
            if (in_look(residue[c][2 * w]) || in_look(residue[c][2 * w + 1]) ||
                in_look(residue[c][2 * w + 2])) {
              want |= std::uint32_t{1} << c;
              first = w;
            }
          }
        }
        double before[lanes];
        std::uint32_t near = 0xdead;
        const std::size_t got =
            kernel(h.data(), i, words, step, nullptr, double{low}, double{high}, a, before, near);
        ASSERT_EQ(got, first) << "from word " << i;
        ASSERT_EQ(near, want) << "at word " << got;
        for (std::size_t c = 0; c < lanes; ++c) {
          const std::size_t end = want == 0 ? 2 * words : 2 * got + 2;
          ASSERT_TRUE(congruent(a[c], residue[c][end])) << "chain " << c << " at " << got;
          if (want != 0) {
            ASSERT_TRUE(congruent(before[c], residue[c][2 * got], got == 0)) << "chain " << c;
          }
        }
        if (want == 0) break;
        ++stops;
        i = got + 1;
      }
      if (invertible && words > 8) {
        EXPECT_GE(stops, 10u);
      }
    }
  }
}

}  // namespace

TEST(Kernels, WalkWordsNearTheLook) {
  if constexpr (remtools::kernel_built(kernel::avx2)) {
    if (!remtools::cpu_supports_avx2()) {
      GTEST_SKIP() << "this machine has no AVX2";
    }
    expect_walk_words(leftrem::walk_words_avx2, leftrem::parse_walk_lanes_avx2);
  } else {
    GTEST_SKIP() << "no AVX2 kernel in this build";
  }
}

// Eight bytes of value 0 ... 79, every value at every place of the word and the largest in
// all eight, against the sum of each value times its power of ten.
TEST(Kernels, EightBytesOfEveryValue) {
  std::string s;
  for (int v = 0; v < 80; ++v)
    s += static_cast<char>('0' + v);
  s += std::string(8, '\x7f');
  for (std::size_t at = 0; at + 8 <= s.size(); ++at) {
    std::uint32_t want = 0;
    for (std::size_t i = 0; i < 8; ++i)
      want = want * 10 + static_cast<std::uint32_t>(remtools::digit_value(s[at + i]));
    ASSERT_EQ(remtools::parse_eight_values_unrolled(remtools::load_eight_bytes(s.data() + at)),
              want)
        << at;
  }
}

// Runs of bytes of the largest values, 'O' ... 127, and of those mixed with digits, at every
// place relative to leftrem's groups and blocks (digits before them) and to rightrem's blocks
// (digits after them), of lengths around the kernels' blocks and windows, by the moduli at the
// bounds of the 32-bit loops, the largest primes and the smallest moduli.
TEST(Kernels, LargestValuesAtEveryAlignment) {
  std::mt19937_64 rng(9);
  const std::int32_t moduli[] = {1,          2,          10,          -10,
                                 214748364,  214748365,  -214748365,  2147483587,
                                 2147483629, 2147483647, -2147483647, INT32_MIN};
  auto largest = [&](std::size_t n, bool mixed) {
    std::string s(n, '\x7f');
    for (char& c : s) {
      if (rng() % 2 == 0) c = static_cast<char>('O' + rng() % (128 - 'O'));
      if (mixed && rng() % 3 == 0) c = static_cast<char>('0' + rng() % 10);
    }
    return s;
  };
  for (const std::size_t n : {255u, 256u, 257u, 511u, 512u, 513u, 2048u, 4097u, 16384u, 16400u}) {
    for (std::size_t before = 0; before <= 17; ++before) {
      const std::size_t after = before * 31 % 530;
      for (const bool mixed : {false, true}) {
        SCOPED_TRACE("length " + std::to_string(n) + ", " + std::to_string(before) +
                     " digits before, " + std::to_string(after) + " after" +
                     (mixed ? ", mixed" : ""));
        const std::string s = testing_support::random_digits(rng, before) + largest(n, mixed) +
                              testing_support::random_digits(rng, after);
        for (const std::int32_t b : moduli)
          expect_consistent(s, b);
      }
    }
  }
}

const std::vector<std::int32_t>& mixed_moduli() {
  static const std::vector<std::int32_t> m = {
      1, 3, 7, -7, 10, 13, 16, 97, 1000, 65536, 99999989, 214748364, 2147483647, INT32_MIN};
  return m;
}

// Bytes other than digits through every fast path: of value 10 ... 79, of negative value and of
// any value, one in ten, one in two and every byte, over the kernels' windows and blocks; and one
// stray byte anywhere in a long run of digits, next to each end and to the seams. The moduli
// run from those for which the remainder's sign turns at almost every byte of negative value
// to the 32-bit bounds, and take in those that divide a power of ten.
TEST(Kernels, MixedBytesOfEveryKind) {
  using testing_support::other_kind;
  std::mt19937_64 rng(5);
  for (const other_kind kind : {other_kind::letters, other_kind::negative, other_kind::any}) {
    for (const std::size_t every : {1u, 2u, 10u}) {
      for (const std::size_t n : {0u, 1u, 15u, 16u, 17u, 63u, 64u, 65u, 511u, 512u, 513u, 1000u,
                                  4095u, 4096u, 4097u, 16383u, 16385u, 33000u}) {
        SCOPED_TRACE("kind " + std::to_string(static_cast<int>(kind)) + ", one in " +
                     std::to_string(every) + ", length " + std::to_string(n));
        for (const std::int32_t b : mixed_moduli())
          expect_consistent(testing_support::mixed_digits(rng, n, kind, every), b);
      }
    }
  }
  const std::string base = testing_support::random_digits(rng, 20000);
  for (const std::size_t at :
       {0u, 1u, 15u, 16u, 511u, 512u, 4096u, 16383u, 16384u, 19487u, 19488u, 19999u}) {
    for (const char c : {'-', 'a', '\0', '\xff', '.', '\x7f', ':', '/'}) {
      SCOPED_TRACE("byte " + std::to_string(static_cast<unsigned char>(c)) + " at " +
                   std::to_string(at));
      std::string s = base;
      s[at] = c;
      for (const std::int32_t b : mixed_moduli())
        expect_consistent(s, b);
    }
  }
  // A negative remainder that digits 0 leave as it is, and bytes of value 10 or more after one.
  for (const std::string& s :
       {"-" + std::string(5000, '0') + "1", std::string(3000, '0') + "-" + std::string(3000, '0'),
        "-" + std::string(4000, 'z'),
        "-" + std::string(4000, '9') + "-" + std::string(4000, 'A')}) {
    for (const std::int32_t b : mixed_moduli())
      expect_consistent(s, b);
  }
  // Two windows of the one pass with bytes of negative value, after which it looks for those
  // bytes before it checks for values, then windows of letters that it takes by that look, until
  // it checks again.
  constexpr std::size_t window = remtools::digit_window_bytes;
  std::string windows =
      testing_support::mixed_digits(rng, 4 * window + 100, other_kind::letters, 10);
  windows[100] = '-';
  windows[window + 100] = '-';
  for (const std::int32_t b : mixed_moduli())
    expect_consistent(windows, b);
}

// Digits that bring the fold by b to 0 after `prefix`, whose fold is negative: with q the fold
// plus m, -q 10^length mod m, with leading zeros.
std::string digits_to_zero(const std::string& prefix, std::int32_t b, std::size_t length) {
  const std::int32_t r = leftrem::fold_bytes({prefix.data(), prefix.size()}, b);
  EXPECT_LT(r, 0);
  const std::uint32_t m = remtools::magnitude(b);
  const auto q = static_cast<std::uint64_t>(std::int64_t{r} + std::int64_t{m});
  std::string x = std::to_string((m - q * testing_support::exact_pow10_mod(length, m) % m) % m);
  x.insert(0, length - x.size(), '0');
  return x;
}

// Bytes of negative value close together, which the walks between them take eight bytes at a
// time: every byte of negative value after leftrem's remainder was driven to each value from
// which such a byte may turn its sign (0 ... 17) or a digit may (-7 ... -1), and rightrem's to
// 0 ... 17, over the moduli at the bounds of each way (the powers of ten, 2^20 either side, 10^7
// either side, the 32-bit ends); and the shares of such bytes either side of the one at which
// the walks leave the bytes to the plain loops, at lengths around their eight bytes and the
// 64 they take at a time.
TEST(Kernels, DenseNegativeBytesNearZero) {
  std::mt19937_64 rng(11);
  const std::vector<std::int32_t> moduli = {
      1,       2,        7,        -7,        10,        1048575,    1048576,     -1048577,
      9999999, 10000000, 10000001, -10000001, 214748364, 2147483647, -2147483647, INT32_MIN};
  const std::string negative_bytes = {'.', '-', '/', ')', '\0', '\x80', '\xff', '\xd0'};
  for (const std::int32_t b : moduli) {
    const std::uint32_t m = remtools::magnitude(b);
    for (const std::size_t every : {2u, 5u, 6u, 7u, 10u}) {
      for (const std::size_t n : {7u, 8u, 9u, 63u, 64u, 65u, 200u}) {
        SCOPED_TRACE(std::to_string(b) + ", one in " + std::to_string(every) + ", length " +
                     std::to_string(n));
        std::string s =
            testing_support::mixed_digits(rng, n, testing_support::other_kind::negative, every);
        expect_consistent(s, b);
        for (char& c : s) {
          if (!remtools::is_digit(c)) c = '.';
        }
        expect_consistent(s, b);
      }
    }
    // leftrem: digits that bring a non-negative remainder r to z, (z - r 10^10) mod m in ten
    // digits; from a negative one, '-' then digits to 0 where the modulus takes that long.
    auto steer = [&](std::string s, std::int64_t z) {
      std::int32_t r = leftrem::fold_bytes({s.data(), s.size()}, b);
      if (r < 0) {
        s += testing_support::random_digits(rng, 3);
        r = leftrem::fold_bytes({s.data(), s.size()}, b);
        if (r < 0) s += digits_to_zero(s, b, 12);
        r = leftrem::fold_bytes({s.data(), s.size()}, b);
      }
      EXPECT_GE(r, 0);
      const std::uint64_t shifted = std::uint64_t(r) * testing_support::exact_pow10_mod(10, m) % m;
      std::string d = std::to_string((std::uint64_t(z % m + m) + m - shifted) % m);
      s += std::string(10 - d.size(), '0') + d;
      return s;
    };
    for (std::int64_t z = -7; z <= 17; ++z) {
      if (z >= 0 ? z >= std::int64_t{m} : -z >= std::int64_t{m}) continue;
      for (const char c : negative_bytes) {
        SCOPED_TRACE(std::to_string(b) + ", leftrem at " + std::to_string(z) + " before byte " +
                     std::to_string(static_cast<unsigned char>(c)));
        std::string s =
            testing_support::mixed_digits(rng, 30, testing_support::other_kind::negative, 6);
        // z < 0: to 0, then the byte of value z.
        s = steer(s, z < 0 ? 0 : z);
        if (z < 0) s += static_cast<char>('0' + z);
        ASSERT_EQ(leftrem::fold_bytes({s.data(), s.size()}, b), z);
        s += c;
        s += testing_support::mixed_digits(rng, 40, testing_support::other_kind::negative, 9);
        expect_consistent(s, b);
      }
    }
    // rightrem, for m prime to 10: a tail of bytes, digits before it until the remainder is
    // non-negative, then ten digits D that make it z: D = (z - r) / 10^k mod m, k the tail's
    // length.
    if (m % 2 == 0 || m % 5 == 0 || m == 1) continue;
    for (std::int64_t z = 0; z <= 17 && z < std::int64_t{m}; ++z) {
      for (const char c : negative_bytes) {
        SCOPED_TRACE(std::to_string(b) + ", rightrem at " + std::to_string(z) + " before byte " +
                     std::to_string(static_cast<unsigned char>(c)));
        std::string t =
            testing_support::mixed_digits(rng, 40, testing_support::other_kind::negative, 7);
        while (rightrem::weigh_bytes({t.data(), t.size()}, b) < 0)
          t.insert(t.begin(), static_cast<char>('1' + rng() % 9));
        const auto r = static_cast<std::uint64_t>(rightrem::weigh_bytes({t.data(), t.size()}, b));
        // The inverse of a unit mod m, by the extended Euclid.
        const auto inverse = [&](std::uint64_t a) {
          std::int64_t old_r = static_cast<std::int64_t>(a), cur_r = m, old_s = 1, cur_s = 0;
          while (cur_r != 0) {
            const std::int64_t q = old_r / cur_r;
            std::tie(old_r, cur_r) = std::make_pair(cur_r, old_r - q * cur_r);
            std::tie(old_s, cur_s) = std::make_pair(cur_s, old_s - q * cur_s);
          }
          return static_cast<std::uint64_t>((old_s % std::int64_t{m} + m) % m);
        };
        const std::uint64_t unit = testing_support::exact_pow10_mod(t.size(), m);
        const std::uint64_t d = (std::uint64_t(z) + m - r) % m * inverse(unit) % m;
        std::string ds = std::to_string(d);
        std::string s = std::string(10 - ds.size(), '0') + ds + t;
        ASSERT_EQ(rightrem::weigh_bytes({s.data(), s.size()}, b), z);
        s.insert(s.begin(), c);
        s.insert(0,
                 testing_support::mixed_digits(rng, 40, testing_support::other_kind::negative, 9));
        expect_consistent(s, b);
      }
    }
  }
}

// After a leading '-' the remainder is negative, and for a large modulus it stays so until the
// digits' fold reaches 0, which the plain loop must find wherever it happens: here the digits
// after the sign are 3 * 10^L mod m, zero-padded to L digits, so that the fold reaches 0 after
// them, at every place within a group of eight, with digits after it of every size.
TEST(Kernels, NegativeRemainderBackToZero) {
  std::mt19937_64 rng(8);
  for (const std::int32_t b : {10000019, 123456791, 999999937, 2147483647, INT32_MIN}) {
    const std::uint32_t m = remtools::magnitude(b);
    for (std::size_t length = 64; length <= 100; ++length) {
      std::string zero = std::to_string(3ull * testing_support::exact_pow10_mod(length, m) % m);
      zero.insert(0, length - zero.size(), '0');
      for (const std::string& after :
           {testing_support::random_digits(rng, 40), std::string(40, '0'), std::string(40, '9'),
            "1" + std::string(39, '0')}) {
        SCOPED_TRACE(std::to_string(b) + ", zero after " + std::to_string(length));
        const std::string s = "-" + zero + after;
        ASSERT_GE(leftrem::fold_bytes({s.data(), s.size()}, b), 0);
        expect_consistent(s, b);
        expect_consistent(s + "-" + zero + after, b);
      }
    }
  }
  // The same in a packed run that starts from a negative remainder, after a '-' first and the
  // rest of its block: 0 reached at every place of the first words' pieces of 8, 8 and 3 digits,
  // at the first and the last digit of every word of a run of 4 blocks, which 3 workers split
  // into chunks of 1 and 2 words and 300 into chunks of 1 word and none, and never; for moduli
  // up to 10^7 every piece goes digit by digit.
  for (const std::int32_t b : {10000001, 123456791, 214748364, 2147483647, -2147483647, INT32_MIN,
                               10000000, 9999991, 7, -7}) {
    const std::string head = "-" + testing_support::random_digits(rng, 151);
    if (leftrem::fold_bytes({head.data(), head.size()}, b) >= 0) continue;  // small moduli
    expect_consistent(head + testing_support::random_digits(rng, 400), b);
    std::vector<std::size_t> zero_at;  // after so many digits of the run
    for (std::size_t n = 12; n <= 52; ++n)
      zero_at.push_back(n);
    for (std::size_t w = 1; w < 32; ++w) {
      zero_at.push_back(19 * w);
      zero_at.push_back(19 * w + 1);
    }
    for (const auto& split : {std::pair<unsigned, std::size_t>{1, 0}, {3, 200}, {300, 64}}) {
      remtools::force_split(split.first, split.second);
      for (const std::size_t n : zero_at) {
        SCOPED_TRACE(std::to_string(b) + ", zero after " + std::to_string(n) + ", " +
                     std::to_string(split.first) + " workers");
        const std::string to = head + testing_support::random_digits(rng, n - 12);
        const std::string s = to + digits_to_zero(to, b, 12);
        expect_consistent(s + testing_support::random_digits(rng, 5 * 152 + 30 - s.size()), b);
      }
    }
    remtools::force_split(0, 0);
  }
}

// rightrem's walks of the parts' bytes from their first byte of negative value to their last,
// which go over the workers from both signs of the remainder once they are many: bytes of
// negative value of each kind one in 3, 10 and 60, over splits of 2, 3 and 7 workers and past
// the cap on parts (and one part, which walks in the join), for moduli of 1, the 32-bit ends and
// those that divide a power of ten, where the weight reaches 0 inside or before the walks. Then
// the remainder's sign chosen where the join enters each part's walk and where it leaves it:
// negative at both (zeros either side of the part's seam and a byte of negative value that
// leaves the remainder negative), non-negative at both, and each alone; and a space inside one
// walk far from the end, and a line feed in the last bytes. Then walked bytes entered with a
// negative remainder in which no byte sets the sign, and the same where the remainder is 0 after
// their second byte.
TEST(Kernels, DenseNegativeBytesWalkedOverTheWorkers) {
  std::mt19937_64 rng(14);
  const std::int32_t moduli[] = {1,     2,         7,        10,         16,          1048576,
                                 -3125, 999999937, 10000019, 2147483647, -2147483647, INT32_MIN};
  const std::string kinds[] = {".", "-", std::string(1, '\0'), "\x80\xd0\xff", ".-/\x01\xef"};
  const struct {
    unsigned workers;
    std::size_t least;
    std::size_t n;
  } splits[] = {
      {1, 4096, 20000}, {2, 4096, 20000}, {3, 4096, 30011}, {7, 4096, 40000}, {300, 512, 140000}};
  const auto dense = [&](std::size_t n, const std::string& kind, std::size_t every) {
    std::string s = testing_support::random_digits(rng, n);
    for (char& c : s) {
      if (rng() % every == 0) c = kind[static_cast<std::size_t>(rng() % kind.size())];
    }
    return s;
  };
  for (const auto& split : splits) {
    remtools::force_split(split.workers, split.least);
    const std::size_t n = split.n;
    const std::size_t units = n / 512;
    const std::size_t parts = remtools::split_parts(units * 512);
    const auto seam = [&](std::size_t j) {
      return n % 512 + remtools::part_begin(units, parts, j) * 512;
    };
    for (const std::int32_t b : moduli) {
      const std::uint32_t m = remtools::magnitude(b);
      if (split.workers == 300 && b != 7 && b != 2147483647 && b != INT32_MIN) continue;
      std::vector<std::string> numbers;
      for (const std::string& kind : kinds) {
        for (const std::size_t every : {3u, 10u, 60u})
          numbers.push_back(dense(n, kind, every));
      }
      // Byte i with the remainder after it, from r after byte i + 1: the first of `bytes` that
      // leaves it negative (or non-negative), or its own.
      const auto choose = [&](std::string& s, std::size_t i, const std::string& bytes,
                              bool negative) {
        const std::int32_t r = rightrem::weigh_bytes({s.data() + i + 1, n - i - 1}, b);
        const auto t = static_cast<std::int32_t>(testing_support::exact_pow10_mod(n - 1 - i, m));
        for (const char c : bytes) {
          if ((rightrem::weigh_bytes({&c, 1}, b, r, t) < 0) == negative) {
            s[i] = c;
            return;
          }
        }
      };
      for (const int signs : {0, 1, 2, 3}) {  // bit 0: negative on entry, bit 1: on exit
        std::string s = dense(n, ".-\x80", 8);
        for (std::size_t j = parts; j-- > 1;) {
          // Part j - 1's last bytes, entered first, and part j's first bytes, its walk's exit.
          const std::size_t at = seam(j);
          if (signs & 1) {
            std::fill(s.begin() + static_cast<std::ptrdiff_t>(at) - 8,
                      s.begin() + static_cast<std::ptrdiff_t>(at), '0');
            choose(s, at - 9, "\x80-.", true);
          } else {
            choose(s, at - 1, "9876543210", false);
          }
          if (signs & 2) {
            std::fill(s.begin() + static_cast<std::ptrdiff_t>(at),
                      s.begin() + static_cast<std::ptrdiff_t>(at) + 80, '0');
            choose(s, at + 80, "\x80-.", true);
          } else {
            choose(s, at + 80, "9876543210", false);
          }
        }
        numbers.push_back(s);
      }
      numbers.push_back(numbers[1]);
      numbers.back()[n / 3] = ' ';
      numbers.push_back(numbers[1]);
      numbers.back()[n - 5] = '\n';
      for (const std::string& s : numbers) {
        SCOPED_TRACE(std::to_string(split.workers) + " workers, mod " + std::to_string(b));
        expect_consistent(s, b);
      }
    }
  }
  // Walked bytes in which no byte sets the sign, entered with a negative remainder: zeros, and a
  // '.' after which a remainder entered non-negative stays so and one entered negative stays so
  // too; a byte of negative value in the last part leaves the remainder negative before them,
  // and zeros after them keep it so to the end.
  remtools::force_split(2, 4096);
  for (const std::int32_t b : {2147483647, 999999937, -10000019, 7}) {
    const std::uint32_t m = remtools::magnitude(b);
    constexpr std::size_t n = 20000;
    const std::size_t units = n / 512;
    const std::size_t parts = remtools::split_parts(units * 512);
    ASSERT_GE(parts, 3u);
    const auto seam = [&](std::size_t j) {
      return n % 512 + remtools::part_begin(units, parts, j) * 512;
    };
    std::string s(n, '0');
    const std::size_t last = seam(parts - 1);
    for (std::size_t i = last + 200; i < n; ++i)
      s[i] = static_cast<char>('0' + rng() % 10);
    const auto weight = [&](std::size_t i) {
      return static_cast<std::int32_t>(testing_support::exact_pow10_mod(n - 1 - i, m));
    };
    // The byte of negative value, at the first place where one leaves the remainder negative
    // and above -m / 2, for the '.' to find a place where a remainder entered non-negative
    // stays so.
    bool negative = false;
    for (std::size_t i = last + 100; i < last + 200 && !negative; ++i) {
      const std::int32_t r = rightrem::weigh_bytes({s.data() + i + 1, n - i - 1}, b);
      for (const char c : {'\x80', '-'}) {
        const std::int32_t x = rightrem::weigh_bytes({&c, 1}, b, r, weight(i));
        if (x < 0 && x > -static_cast<std::int64_t>(m / 2)) {
          s[i] = c;
          negative = true;
          break;
        }
      }
    }
    ASSERT_TRUE(negative);
    const std::int32_t r = rightrem::weigh_bytes({s.data() + last, n - last}, b);
    ASSERT_LT(r, 0);
    const char dot = '.';
    bool placed = false;
    std::size_t at = 0;
    for (std::size_t i = seam(parts - 2) + 100; i < last - 100 && !placed; ++i) {
      if (rightrem::weigh_bytes({&dot, 1}, b, r, weight(i)) < 0 &&
          rightrem::weigh_bytes({&dot, 1}, b, r + static_cast<std::int32_t>(m), weight(i)) >= 0) {
        s[i] = dot;
        placed = true;
        at = i;
      }
    }
    ASSERT_TRUE(placed);
    {
      SCOPED_TRACE("no byte sets the sign, mod " + std::to_string(b));
      ASSERT_LT(rightrem::weigh_bytes({s.data(), s.size()}, b), 0);
      expect_consistent(s, b);
    }
    // The same walked bytes, the walk starting 64 bytes before the '.', with ten digits after
    // its first byte, a '1', that make the remainder 0 there: the '1' then sets the sign to
    // non-negative, and no byte before it to the end changes the remainder.
    const std::size_t from = at - 64;
    const std::int32_t before = rightrem::weigh_bytes({s.data() + from + 11, n - from - 11}, b);
    const auto residue = static_cast<std::uint64_t>(before < 0 ? before + std::int64_t{m} : before);
    // The inverse of the weight of the ten digits' last, by Fermat: every m here is prime.
    std::uint64_t x = 1;
    std::uint64_t power = static_cast<std::uint64_t>(weight(from + 10));
    for (std::uint64_t e = m - 2; e != 0; e >>= 1, power = power * power % m) {
      if (e & 1) x = x * power % m;
    }
    std::string digits = std::to_string((m - residue) % m * x % m);
    digits.insert(0, 10 - digits.size(), '0');
    s.replace(from + 1, 10, digits);
    s[from] = '1';
    ASSERT_EQ(rightrem::weigh_bytes({s.data() + from + 1, n - from - 1}, b), 0);
    SCOPED_TRACE("0 after the walked bytes' second, mod " + std::to_string(b));
    ASSERT_GT(rightrem::weigh_bytes({s.data(), s.size()}, b), 0);
    expect_consistent(s, b);
  }
  remtools::force_split(0, 0);
}

// The residue mod m of the bytes s as a number of their own, each byte of value code - '0'
// (-176 ... 79), by exact arithmetic: with u = v + 176 in [0, 255] and its three decimal digits,
// the value is that of the hundreds, tens and units digit strings less 176 times the repunit.
std::uint64_t exact_value_residue(const std::string& s, std::uint32_t m) {
  std::string hundreds = s, tens = s, units = s;
  for (std::size_t j = 0; j < s.size(); ++j) {
    const unsigned u = static_cast<unsigned char>(s[j]) ^ 0x80u;
    hundreds[j] = static_cast<char>('0' + u / 100);
    tens[j] = static_cast<char>('0' + u / 10 % 10);
    units[j] = static_cast<char>('0' + u % 10);
  }
  const std::int64_t x = std::int64_t{exact_mod(units, m)} + 10 * std::int64_t{exact_mod(tens, m)} +
                         100 * std::int64_t{exact_mod(hundreds, m)} -
                         176 * std::int64_t{exact_mod(std::string(s.size(), '1'), m)};
  return static_cast<std::uint64_t>((x % m + m) % m);
}

// Ten digits after which leftrem's fold from r is z or z - m, its sign as it was, unless the
// residue passes 0.
std::string residue_digits(std::int32_t r, std::int32_t b, std::uint64_t z) {
  const std::uint32_t m = remtools::magnitude(b);
  const auto q = static_cast<std::uint64_t>(std::int64_t{r} + m) % m;
  const std::uint64_t shifted = q * testing_support::exact_pow10_mod(10, m) % m;
  const std::string d = std::to_string((z % m + m - shifted) % m);
  return std::string(10 - d.size(), '0') + d;
}

// The parts' walked stretches, which go over the workers each from the residue at its start and
// from both signs: parts of exactly `part` bytes, each with its first byte of negative value met
// by a remainder steered to 0 ... 4 (which that byte may turn negative) or to 17, 18 (which it
// may not), or by what the part before left, and its last such byte by a remainder steered so
// that the next part starts negative or not; between them bytes of negative value of each kind
// and a few of value 10 or more, dense (one chain of residues for both signs, for m >= 2^20) or
// sparse (two walks), and a remainder at -1 ... -7 met by a byte of value 10 or more. Every
// way of folding against the plain loop, over 2, 3 and 7 workers, 33 (past the cap), and one;
// the plain loop against exact arithmetic for the residue, which the signs leave alone.
TEST(Kernels, WalkedStretchesOverTheWorkers) {
  std::mt19937_64 rng(23);
  constexpr std::size_t part = 1024;  // a multiple of 16: parts begin at multiples of it
  constexpr std::size_t parts = 12;
  const std::string negative_bytes = {'.', '-', '/', '\0', '\x80', '\xff', '\xd0'};
  const std::string other_bytes = negative_bytes + ":z";
  const std::vector<std::int32_t> moduli = {1,          2,           7,        -7,        1000003,
                                            1048575,    -1048576,    1048577,  999999937, 214748364,
                                            2147483647, -2147483647, INT32_MIN};
  std::size_t starts[2] = {};  // walked stretches met by a non-negative, a negative remainder
  for (const std::int32_t b : moduli) {
    const std::uint32_t m = remtools::magnitude(b);
    const auto fold = [&](const std::string& x) {
      return leftrem::fold_bytes({x.data(), x.size()}, b);
    };
    // Digits after which the fold is z >= 0 (z < m).
    const auto steer = [&](std::string& x, std::int64_t z) {
      if (fold(x) < 0) x += testing_support::random_digits(rng, 3);
      if (fold(x) < 0) x += digits_to_zero(x, b, 12);
      x += residue_digits(fold(x), b, static_cast<std::uint64_t>(z));
    };
    const auto near = [&](std::string& x, std::uint64_t z) { x += residue_digits(fold(x), b, z); };
    for (const std::size_t every : {2u, 5u, 100u}) {
      std::string s;
      std::vector<std::size_t> walk_starts;
      for (std::size_t j = 0; j < parts; ++j) {
        // The last part as the part before leaves it (negative): nothing after it makes a
        // wrong sign in its walk right again.
        const std::size_t mode = j + 1 == parts ? 9 : (j + every) % 10;
        if (mode < 7) {
          steer(s, std::array<std::int64_t, 7>{0, 1, 2, 3, 4, 17, 18}[mode]);
        } else {
          s += testing_support::random_digits(rng, 20);
        }
        walk_starts.push_back(s.size());
        s += negative_bytes[static_cast<std::size_t>(rng() % negative_bytes.size())];
        const auto body = [&](std::size_t n) {
          for (; n != 0; --n) {
            s += rng() % every == 0
                     ? other_bytes[static_cast<std::size_t>(rng() % other_bytes.size())]
                     : static_cast<char>('0' + rng() % 10);
          }
        };
        body(300);
        if (j % 2 == 0) {
          // Within the walk: the remainder at -1 ... -7, from which a byte of value 10 or
          // more takes it to 0 or more; at the end of a word of the walk, where the look at
          // the residue alone must not take the word.
          steer(s, 0);
          while ((s.size() + 1 - walk_starts.back()) % 8 != 0)
            s += '0';
          const int k = j % 4 == 0 ? 1 : 1 + static_cast<int>(j % 7);
          s += static_cast<char>('0' - k);
          s += k == 1 ? 'z' : static_cast<char>(':' + rng() % 70);
        } else {
          // The residue near 0 whatever the sign, where the two walks' signs part at a step,
          // and no 0 after it in the part to make them one again.
          near(s, 5 + j);
        }
        body((j + 1) * part - 160 - s.size());
        // The last byte of negative value: from 0 the fold goes on negative, from 5 not.
        if (j % 2 == 0) steer(s, j % 3 == 0 ? 5 : 0);
        s += '.';
        s += testing_support::random_digits(rng, (j + 1) * part - s.size());
      }
      for (const std::size_t at : walk_starts)
        ++starts[fold(s.substr(0, at)) < 0];
      SCOPED_TRACE(std::to_string(b) + ", one in " + std::to_string(every));
      ASSERT_EQ(static_cast<std::uint64_t>(std::int64_t{fold(s)} + m) % m,
                exact_value_residue(s, m));
      for (const auto& split :
           {std::pair<unsigned, std::size_t>{2, part}, {3, part}, {7, part}, {33, 16}, {1, part}}) {
        // Past the cap on parts (of 48 bytes here) for one of the shares alone: its many
        // threads cost more than the rest together.
        if (split.first == 33 && every != 5) continue;
        SCOPED_TRACE(std::to_string(split.first) + " workers");
        remtools::force_split(split.first, split.second);
        expect_consistent(s, b);
        expect_consistent(s + "3.", b);  // and a walked end of its own
        // Every count of whole parts, by the one pass: a wrong sign in a walk, which the 0 of
        // a later part may make right again, shows at the end of its part.
        for (std::size_t j = 1; j < parts && split.first != 1; ++j) {
          ASSERT_EQ(leftrem::fold_digits({s.data(), j * part}, b), fold(s.substr(0, j * part)))
              << j << " parts";
        }
        std::string spaced = s;
        spaced[walk_starts[parts - 1] + 1] = ' ';
        expect_consistent(spaced, b);
      }
      remtools::force_split(0, 0);
    }
  }
  EXPECT_GT(starts[0], 100u);
  EXPECT_GT(starts[1], 40u);
}

}  // namespace

// Long runs split over the workers, in parts of a few kilobytes so that every seam between parts
// meets the kernels' strides somewhere: the same results at every thread count. Past 32 workers
// the cap on parts takes over from the count of workers; the longest number, split into parts of
// at least 512 bytes, holds more than the cap for every program and form, and a part never holds
// fewer than one unit, as with the usual least part.
TEST(Kernels, SameAtEveryThreadCount) {
  std::mt19937_64 rng(3);
  const std::string digits = testing_support::random_digits(rng, 123457);
  std::vector<std::string> numbers = {digits, digits.substr(0, 40000), std::string(60000, '9')};
  for (const std::size_t at : {std::size_t{0}, std::size_t{5000}, digits.size() - 1}) {
    numbers.push_back(digits);
    numbers.back()[at] = '-';
    numbers.push_back(digits);
    numbers.back()[at] = 'q';
  }
  using testing_support::other_kind;
  // A '-' first, then 0 reached in the packed run's first part, its middle, its last word.
  for (const std::size_t at : {std::size_t{400}, std::size_t{61000}, std::size_t{123457 - 152}}) {
    const std::string to = "-" + digits.substr(1, at - 1);
    std::string s = to + digits_to_zero(to, 2147483647, 12);
    numbers.push_back(s + digits.substr(s.size(), digits.size() - s.size()));
  }
  numbers.push_back(testing_support::mixed_digits(rng, 123457, other_kind::letters, 10));
  numbers.push_back(testing_support::mixed_digits(rng, 60000, other_kind::letters, 1));
  numbers.push_back(testing_support::mixed_digits(rng, 60000, other_kind::any, 5000));
  const std::string longest = testing_support::random_digits(rng, 150001);
  ASSERT_GT(longest.size() / 512, remtools::most_parts);
  std::vector<std::string> longest_numbers = {longest};
  for (const std::size_t at : {std::size_t{0}, std::size_t{75000}, longest.size() - 1}) {
    longest_numbers.push_back(longest);
    longest_numbers.back()[at] = ':';
  }
  {  // parts and their chunks past the cap, of a word or none
    const std::string to = "-" + longest.substr(1, 99999);
    std::string s = to + digits_to_zero(to, 2147483647, 12);
    longest_numbers.push_back(s + longest.substr(s.size(), longest.size() - s.size()));
    longest_numbers.push_back("-" + longest.substr(1));
  }
  longest_numbers.push_back(testing_support::mixed_digits(rng, 150001, other_kind::any, 10));
  const struct {
    unsigned workers;
    std::size_t least;
    bool longest_only;  // the others split into fewer parts than the cap
  } splits[] = {{1, 4096, false}, {2, 4096, false}, {3, 4096, false},
                {7, 4096, false}, {64, 512, true},  {300, 512, true}};
  for (const auto& split : splits) {
    SCOPED_TRACE(std::to_string(split.workers) + " workers");
    remtools::force_split(split.workers, split.least);
    for (const auto* list : {&numbers, &longest_numbers}) {
      if (split.longest_only && list == &numbers) continue;
      for (const std::string& s : *list) {
        for (const std::int32_t b : {7, 999999937, 2147483647, INT32_MIN})
          expect_consistent(s, b);
      }
    }
  }
  remtools::force_split(0, 0);
}

// The helpers of one split serve the next: a thread started for every split would cost its
// start each time, and under some emulators memory that an ended thread never gives back.
TEST(Split, HelpersServeTheNextSplit) {
  // Each thread's own number, new for every thread started, whatever the system reuses.
  static std::atomic<int> threads{0};
  remtools::force_split(3, 1);
  std::array<int, 6> seen{};  // the tasks' threads, those of the first split, then the second's
  for (std::size_t split = 0; split < 2; ++split) {
    auto task = [&seen, split](std::size_t i) noexcept {
      thread_local const int me = threads.fetch_add(1);
      seen[3 * split + i] = me;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));  // for the others to start
    };
    remtools::run_parallel(3, task);
  }
  remtools::force_split(0, 0);
  // Threads started anew for the second split would make up to five in all.
  std::sort(seen.begin(), seen.end());
  EXPECT_LE(std::unique(seen.begin(), seen.end()) - seen.begin(), 3) << "a helper started anew";
}

#if defined(REMTOOLS_PLACES_THREADS)
// The threads a split starts each start on a CPU of their own, a scheduler that leaves new
// threads on their creator's CPU would otherwise run them as one, and stay free to move on: one
// tied to a CPU would wait while another program holds it. The split runs on a thread tied to
// one CPU, whose new threads would stay there with it; where each helper started is seen at its
// task's first instruction, which a busy machine may have moved it from already, so a few tries
// are allowed to show it.
TEST(Split, HelpersStartOnCpusOfTheirOwn) {
  if (remtools::usable_cpus() < 3) GTEST_SKIP() << "fewer than 3 CPUs to spread over";
  cpu_set_t mask;
  CPU_ZERO(&mask);
  ASSERT_EQ(::sched_getaffinity(0, sizeof mask, &mask), 0);
  struct seen {
    std::thread::id thread;
    int cpu;
    cpu_set_t cpus;
  };
  bool tied = false;
  bool apart = false;
  bool free = true;
  bool took = true;
  std::thread([&] {
    cpu_set_t one;
    CPU_ZERO(&one);
    for (std::size_t c = 0; c < CPU_SETSIZE && !tied; ++c) {
      if (!CPU_ISSET(c, &mask)) continue;
      CPU_SET(c, &one);
      tied = ::sched_setaffinity(0, sizeof one, &one) == 0;
    }
    if (!tied) return;
    const std::thread::id caller = std::this_thread::get_id();
    remtools::force_split(3, 1);
    for (int attempt = 0; attempt < 5 && !apart; ++attempt) {
      std::array<seen, 3> tasks{};
      auto task = [&](std::size_t i) noexcept {
        tasks[i].cpu = ::sched_getcpu();
        tasks[i].thread = std::this_thread::get_id();
        CPU_ZERO(&tasks[i].cpus);
        ::sched_getaffinity(0, sizeof tasks[i].cpus, &tasks[i].cpus);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // for the others to start
      };
      remtools::run_parallel(tasks.size(), task);
      std::vector<const seen*> helpers;
      for (const seen& t : tasks) {
        if (t.thread != caller) helpers.push_back(&t);
      }
      took = took && !helpers.empty();
      apart = !helpers.empty();
      for (const seen* h : helpers) {
        free = free && CPU_EQUAL(&h->cpus, &mask);
        for (const seen* other : helpers) {
          if (other != h && other->thread != h->thread && other->cpu == h->cpu) apart = false;
        }
      }
    }
    remtools::force_split(0, 0);
  }).join();
  ASSERT_TRUE(tied) << "no thread could be tied to one CPU";
  EXPECT_TRUE(took) << "no helper thread took a task";
  EXPECT_TRUE(free) << "a helper is left tied to some CPUs";
  EXPECT_TRUE(apart) << "the helpers started on one CPU in every try";
}

// A kept helper wakes for the next split where it last slept, so it moves on its own before
// each task. Helpers that something else tied to one CPU between two splits take the second
// split's tasks free to move again.
TEST(Split, KeptHelpersPlaceThemselvesForEachSplit) {
  if (remtools::usable_cpus() < 2) GTEST_SKIP() << "one CPU only";
  cpu_set_t mask;
  CPU_ZERO(&mask);
  ASSERT_EQ(::sched_getaffinity(0, sizeof mask, &mask), 0);
  cpu_set_t one;
  CPU_ZERO(&one);
  for (std::size_t c = 0; c < CPU_SETSIZE; ++c) {
    if (!CPU_ISSET(c, &mask)) continue;
    CPU_SET(c, &one);
    break;
  }
  struct seen {
    pid_t thread;
    cpu_set_t cpus;
  };
  const pid_t caller = ::gettid();
  remtools::force_split(3, 1);
  std::array<seen, 6> tasks{};  // those of the first split, then the second's
  std::vector<pid_t> tied;
  for (std::size_t split = 0; split < 2; ++split) {
    auto task = [&tasks, split](std::size_t i) noexcept {
      seen& t = tasks[3 * split + i];
      t.thread = ::gettid();
      CPU_ZERO(&t.cpus);
      ::sched_getaffinity(0, sizeof t.cpus, &t.cpus);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));  // for the others to start
    };
    remtools::run_parallel(3, task);
    if (split != 0) break;
    for (std::size_t i = 0; i < 3; ++i) {
      const pid_t h = tasks[i].thread;
      if (h != caller && std::find(tied.begin(), tied.end(), h) == tied.end() &&
          ::sched_setaffinity(h, sizeof one, &one) == 0)
        tied.push_back(h);
    }
  }
  remtools::force_split(0, 0);
  for (const pid_t h : tied)
    ::sched_setaffinity(h, sizeof mask, &mask);
  ASSERT_FALSE(tied.empty()) << "no helper took a task of the first split";
  bool took = false;
  for (std::size_t i = 3; i < 6; ++i) {
    if (std::find(tied.begin(), tied.end(), tasks[i].thread) == tied.end()) continue;
    took = true;
    EXPECT_TRUE(CPU_EQUAL(&tasks[i].cpus, &mask)) << "a kept helper ran its task still tied";
  }
  EXPECT_TRUE(took) << "no kept helper took a task of the second split";
}

// A new thread is queued on its creator's CPU, and a thread started by one tied to a CPU is tied
// there with it: it could first run there only once its creator yields. Moved by its creator,
// it runs elsewhere while the creator still holds its CPU.
TEST(Split, NewThreadsMovedByTheirCreatorRunAtOnce) {
  if (remtools::usable_cpus() < 2) GTEST_SKIP() << "one CPU only";
  cpu_set_t mask;
  CPU_ZERO(&mask);
  ASSERT_EQ(::sched_getaffinity(0, sizeof mask, &mask), 0);
  bool tied = false;
  bool elsewhere = false;
  std::thread([&] {
    int here = -1;
    for (std::size_t c = 0; c < CPU_SETSIZE && !tied; ++c) {
      if (!CPU_ISSET(c, &mask)) continue;
      cpu_set_t one;
      CPU_ZERO(&one);
      CPU_SET(c, &one);
      tied = ::sched_setaffinity(0, sizeof one, &one) == 0;
      here = static_cast<int>(c);
    }
    if (!tied) return;
    const unsigned rank = remtools::cpu_rank();
    // A busy machine may keep the other CPU from it for a while: a few tries.
    for (int attempt = 0; attempt < 5 && !elsewhere; ++attempt) {
      std::atomic<int> ran_on{-1};
      std::thread t([&] { ran_on.store(::sched_getcpu()); });
      remtools::start_on_cpu(t, rank, 1);
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
      while (ran_on.load() < 0 && std::chrono::steady_clock::now() < deadline) {
      }
      t.join();
      elsewhere = ran_on.load() != here;
    }
  }).join();
  ASSERT_TRUE(tied) << "no thread could be tied to one CPU";
  EXPECT_TRUE(elsewhere) << "the new thread ran on its creator's CPU in every try";
}
#endif

// The parts of a split: parts_per_worker for each worker, each at least the least part, and never
// more than most_parts, which machines of 33 CPUs or more reach.
TEST(Split, PartsUpToTheCap) {
  constexpr std::uint64_t mib = 1 << 20;
  const struct {
    unsigned workers;
    std::size_t least;  // 0: the usual 4 MiB
    std::uint64_t bytes;
    std::size_t parts;
  } cases[] = {
      {1, 4096, 1 << 30, 1},
      {2, 4096, 4095, 1},
      {2, 4096, 8192, 2},
      {7, 4096, mib, 56},
      {7, 4096, 10 * 4096 + 4095, 10},
      {32, 4096, 1 << 30, 256},
      {33, 4096, 1 << 30, 256},
      {64, 4096, 1 << 30, 256},
      {300, 4096, 1 << 30, 256},
      {300, 4096, 255 * 4096, 255},
      {64, 0, 40 * mib, 10},
      {64, 0, 1024 * mib, 256},
      {300, 0, 8192 * mib, 256},
      {4000000000u, 1, 1ull << 40, 256},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.workers) + " workers, " + std::to_string(c.bytes) + " bytes");
    remtools::force_split(c.workers, c.least);
    EXPECT_EQ(remtools::split_parts(c.bytes), c.parts);
  }
  remtools::force_split(0, 0);
}

namespace {

// The value mod m of the bytes [from, to) of s, each of its digit_value, by a per-byte loop.
std::uint64_t plain_value(const std::string& s, std::size_t from, std::size_t to, std::uint32_t m) {
  const std::int64_t d = m;
  std::int64_t x = 0;
  for (std::size_t i = from; i < to; ++i)
    x = ((10 * x + remtools::digit_value(s[i])) % d + d) % d;
  return static_cast<std::uint64_t>(x);
}

}  // namespace

// Every kernel's value_of_bytes against the per-byte loop: random bytes and bytes of the least
// and the greatest value at every length to 300, random bytes at lengths that end in every tail
// of a 512-byte block and at every alignment of a vector, bytes of one code for every code, and
// moduli at each bound, each call after one with another modulus on the same thread.
TEST(Split, ValueOfBytesOfEveryCode) {
  std::mt19937_64 rng(16);
  std::string s(3100, '0');
  for (char& c : s)
    c = static_cast<char>(rng());
  const remtools::reducer other(999999937);
  for (const kernel k : remtools::available_kernels()) {
    const remtools::value_kernel value = remtools::value_of_bytes_by(k);
    const remtools::spaced_value_kernel spaced_value = remtools::spaced_value_of_bytes_by(k);
    const auto check = [&](const std::string& t, std::size_t from, std::size_t n,
                           const remtools::reducer& red) {
      const std::uint64_t want = plain_value(t, from, from + n, red.modulus());
      const char* const p = t.data() + from;
      ASSERT_EQ(value(p, n, other), plain_value(t, from, from + n, 999999937));
      ASSERT_EQ(value(p, n, red), want) << remtools::kernel_name(k) << ", m " << red.modulus()
                                        << ", " << n << " bytes at " << from;
      const bool space = std::any_of(p, p + n, remtools::is_space);
      bool spaced = false;
      ASSERT_EQ(spaced_value(p, n, red, spaced), want);
      ASSERT_EQ(spaced, space) << remtools::kernel_name(k) << ", " << n << " bytes at " << from;
      spaced = true;
      ASSERT_EQ(spaced_value(p, n, red, spaced), want);
      ASSERT_TRUE(spaced);
    };
    for (const std::uint32_t m : {1u, 2u, 3u, 7u, 10u, 176u, 1048575u, 1048577u, 99999989u,
                                  1000000007u, 2147483647u, 2147483648u}) {
      const remtools::reducer red(m);
      for (std::size_t n = 0; n <= 300; ++n) {
        check(s, n % 32, n, red);
        check(std::string(n, static_cast<char>(n % 2 == 0 ? -128 : 127)), 0, n, red);
      }
      for (std::size_t n = 2048; n < 2048 + 512; ++n)
        check(s, 7, n, red);
      for (std::size_t from = 0; from < 32; ++from) {
        check(s, from, 1000, red);
        check(s, from, 3000 - from, red);
      }
      for (unsigned code = 0; code < 256; ++code)
        check(std::string(1100, static_cast<char>(code)), 0, 1100, red);
    }
    // One whitespace byte at each place of bytes with none, in a block, a short one and the tail.
    std::string none = s.substr(0, 1100);
    std::replace_if(none.begin(), none.end(), remtools::is_space, 'x');
    const remtools::reducer red(2147483647);
    const char spaces[] = {' ', '\t', '\n', '\v', '\f', '\r'};
    check(none, 3, 1097, red);
    for (std::size_t i = 3; i < none.size(); ++i) {
      std::string t = none;
      t[i] = spaces[i % 6];
      check(t, 3, 1097, red);
      check(t, i, std::min<std::size_t>(none.size() - i, 40), red);
    }
  }
}

// The checked values of the AVX2 kernel against the per-byte loop: bytes of the kind only, at
// every length to 300, at lengths that end in every tail of a 512-byte block and at every
// alignment of a vector, with the least and the greatest code of the kind, the greatest also
// over whole blocks; and one byte just outside the kind at every place of 1100, in the blocks,
// a short one and the tail.
TEST(Split, ValueOfDigitsAndOfLowValues) {
  if constexpr (remtools::kernel_built(kernel::avx2)) {
    if (!remtools::cpu_supports_avx2()) {
      GTEST_SKIP() << "this machine has no AVX2";
    }
    struct kind {
      const char* name;
      remtools::checked_value_kernel value;
      int least, most;   // the codes of the kind
      int below, above;  // codes just outside it
    };
    const kind kinds[] = {{"digits", remtools::value_of_digits_avx2, '0', '9', '/', ':'},
                          {"low values", remtools::value_of_low_values_avx2, '0', 127, '/', 128}};
    std::mt19937_64 rng(24);
    for (const kind& k : kinds) {
      SCOPED_TRACE(k.name);
      std::string s(3100, '0');
      for (char& c : s)
        c = static_cast<char>(
            k.least + static_cast<int>(rng() % static_cast<unsigned>(k.most - k.least + 1)));
      const auto check = [&](const std::string& t, std::size_t from, std::size_t n,
                             const remtools::reducer& red) {
        const char* const p = t.data() + from;
        const bool in_kind = std::all_of(p, p + n, [&](char c) {
          const int code = static_cast<unsigned char>(c);
          return code >= k.least && code <= k.most;
        });
        const std::optional<std::uint64_t> got = k.value(p, n, red);
        ASSERT_EQ(got.has_value(), in_kind) << n << " bytes at " << from;
        if (in_kind) {
          ASSERT_EQ(*got, plain_value(t, from, from + n, red.modulus()))
              << "m " << red.modulus() << ", " << n << " bytes at " << from;
        }
      };
      for (const std::uint32_t m : {1u, 7u, 999999937u, 2147483647u, 2147483648u}) {
        const remtools::reducer red(m);
        const remtools::reducer other(m == 7 ? 1000000007 : 7);
        for (std::size_t n = 0; n <= 300; ++n) {
          check(s, n % 32, n, red);
          check(s, n % 32, n, other);
          check(std::string(n, static_cast<char>(n % 2 == 0 ? k.least : k.most)), 0, n, red);
        }
        for (std::size_t n = 2048; n < 2048 + 512; ++n)
          check(s, 7, n, red);
        // Whole blocks of the greatest code, whose sums come nearest their bound.
        for (const std::size_t n :
             {std::size_t{512}, std::size_t{1024}, std::size_t{1567}, std::size_t{3000}})
          check(std::string(n, static_cast<char>(k.most)), 0, n, red);
        for (std::size_t from = 0; from < 32; ++from)
          check(s, from, 3000 - from, red);
      }
      const remtools::reducer red(2147483647);
      for (std::size_t i = 0; i < 1100; ++i) {
        std::string t = s.substr(0, 1100);
        t[i] = static_cast<char>(i % 2 == 0 ? k.below : k.above);
        check(t, 0, 1100, red);
        check(t, i - i % 32, 1100 - (i - i % 32), red);
      }
    }
  } else {
    GTEST_SKIP() << "no AVX2 kernel in this build";
  }
}

// A part's walked bytes: from the first byte of negative value to the last and `after` on,
// over windows with and without such bytes between them, and their value whatever the split;
// where asked, whether one of them is whitespace.
TEST(Split, WalkedBytesAndTheirValue) {
  constexpr std::size_t unit = 16;
  const std::size_t window = remtools::digit_window_bytes;
  std::mt19937_64 rng(61);
  const std::uint32_t m = 2147483629;
  const remtools::reducer red(m);
  const auto run_of = [](const char* q, std::size_t n, bool (*fits)(char)) {
    return std::all_of(q, q + n, fits);
  };
  const auto digits = [&](const char* q, std::size_t k) -> std::optional<std::uint64_t> {
    if (!run_of(q, k * unit, [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
    return plain_value(std::string(q, k * unit), 0, k * unit, m);
  };
  const auto values = [&](const char* q, std::size_t k) -> std::optional<std::uint64_t> {
    if (!run_of(q, k * unit, [](char c) { return remtools::digit_value(c) >= 0; }))
      return std::nullopt;
    return plain_value(std::string(q, k * unit), 0, k * unit, m);
  };
  const auto value = [&](const char* q, std::size_t n) {
    return plain_value(std::string(q, n), 0, n, m);
  };
  // Bytes of negative value at these offsets, in windows 0, 3 and 4 of 6; after = 64.
  const std::vector<std::vector<std::size_t>> places = {
      {5},
      {window - 1},
      {100, 3 * window + 7, 4 * window + 9000},
      {window + 3, window + 4, 6 * window - 70},
      {6 * window - 1},
  };
  for (const auto& at : places) {
    std::string s(6 * window, '0');
    for (char& c : s)
      c = static_cast<char>('0' + rng() % 80);
    for (const std::size_t i : at)
      s[i] = static_cast<char>(rng() % 2 == 0 ? '-' : -100);
    for (const unsigned workers : {1u, 3u, 0u}) {
      // 0: 3 workers, the last byte of negative value whitespace, looked for.
      const bool spaces = workers == 0;
      if (spaces) s[at.back()] = '\n';
      SCOPED_TRACE(std::to_string(at.front()) + ", " + std::to_string(workers) + " workers");
      remtools::force_split(spaces ? 3 : workers, 4096);
      std::array<remtools::part_values, remtools::most_parts> out;
      const std::size_t units = s.size() / unit;
      const std::size_t parts = remtools::values_in_parts(s.data(), units, unit, red, digits,
                                                          values, value, 0, 64, out, false, spaces);
      for (std::size_t j = 0; j < parts; ++j) {
        const std::size_t from = remtools::part_begin(units, parts, j) * unit;
        const std::size_t to = remtools::part_begin(units, parts, j + 1) * unit;
        const remtools::part_values& v = out[j];
        std::vector<std::size_t> in;
        for (const std::size_t i : at)
          if (i >= from && i < to) in.push_back(i - from);
        if (in.empty()) {
          EXPECT_EQ(v.walk_from, remtools::part_values::none);
          EXPECT_EQ(v.head, plain_value(s, from, to, m));
          continue;
        }
        ASSERT_EQ(v.walk_from, in.front());
        const std::size_t window_end = (in.back() / window + 1) * window;
        EXPECT_EQ(v.walk_to, std::min({in.back() + 65, window_end, to - from}));
        EXPECT_EQ(v.head, plain_value(s, from, from + v.walk_from, m));
        EXPECT_EQ(v.walk_value, plain_value(s, from + v.walk_from, from + v.walk_to, m));
        EXPECT_EQ(v.walk_spaced, spaces && from + in.back() == at.back());
        EXPECT_EQ(v.tail, plain_value(s, from + v.walk_to, to, m));
      }
    }
  }
  remtools::force_split(0, 0);
}

namespace {

// leftrem's fast paths alone against its plain loop: the kernels' fold_remainder, the one pass
// and the packed form.
void expect_left(const std::string& s, std::int32_t b) {
  const std::int32_t left = leftrem::fold_bytes({s.data(), s.size()}, b);
  for (const kernel k : remtools::available_kernels())
    ASSERT_EQ(leftrem::fold_remainder(view(s), b, k), left) << remtools::kernel_name(k);
  ASSERT_EQ(leftrem::fold_digits({s.data(), s.size()}, b), left);
  remtools::packed_number packed;
  ASSERT_TRUE(
      packed.append(s.data(), s.size(), remtools::find_nondigit(s.data(), s.size()) == s.size()));
  ASSERT_EQ(leftrem::fold_packed(packed, b), left) << "packed";
}

// A number of n bytes: `lead` first and at each place of `again`, 'z' at those of `letters`,
// digits elsewhere, which bring
// the fold back to exactly 0 at each place of `zeros` (after that byte) and nowhere else while
// it is negative. Each zero is the last of ceil(log10 m) digits that make the number up to it
// 0 mod m; the digits before them are random among those that keep a negative remainder
// negative, and where the last digits would reach 0 before their end, some of those before them
// are drawn again.
std::string reaching_zero(std::mt19937_64& rng, std::size_t n, char lead, std::int32_t b,
                          const std::vector<std::size_t>& zeros,
                          const std::vector<std::size_t>& again = {},
                          const std::vector<std::size_t>& letters = {}) {
  const std::uint32_t m = remtools::magnitude(b);
  std::size_t width = 1;
  for (std::uint64_t p = 10; p < m; p *= 10)
    ++width;
  const auto step = [&](std::int32_t r, char c) { return leftrem::fold_bytes({&c, 1}, b, r); };
  std::string s(1, lead);
  std::int32_t r = step(0, lead);
  auto next_zero = zeros.begin();
  while (s.size() < n) {
    if (std::find(again.begin(), again.end(), s.size()) != again.end()) {
      s += lead;
      r = step(r, lead);
      continue;
    }
    if (std::find(letters.begin(), letters.end(), s.size()) != letters.end()) {
      s += 'z';
      r = step(r, 'z');
      continue;
    }
    if (next_zero != zeros.end() && s.size() + width == *next_zero + 1 && s.size() > width) {
      bool placed = false;
      for (int tries = 0; tries < 100 && !placed; ++tries) {
        // The number up to the last digits, as its residue q.
        const std::int32_t before = r;
        const auto q = static_cast<std::uint64_t>(std::int64_t{before} + (before < 0 ? m : 0));
        const std::uint64_t x = (m - q * testing_support::exact_pow10_mod(width, m) % m) % m;
        std::string last = std::to_string(x);
        last.insert(0, width - last.size(), '0');
        std::int32_t t = before;
        bool early = false;
        for (std::size_t j = 0; j < width; ++j) {
          t = step(t, last[j]);
          early |= j + 1 < width && before < 0 && t >= 0;
        }
        if (!early && t == 0) {
          s += last;
          r = t;
          placed = true;
          break;
        }
        // Draw the digits before them again, up to eight of them.
        s.resize(s.size() -
                 std::min<std::size_t>(1 + static_cast<std::size_t>(tries) % 8, s.size() - 1));
        r = leftrem::fold_bytes({s.data(), s.size()}, b);
        while (s.size() + width < *next_zero + 1) {
          char d;
          int left = 1000;
          do
            d = static_cast<char>('0' + rng() % 10);
          while (r < 0 && step(r, d) >= 0 && --left > 0);
          s += d;
          r = step(r, d);
        }
      }
      EXPECT_TRUE(placed) << "no zero placed at " << *next_zero << " for " << b;
      ++next_zero;
      continue;
    }
    char d;
    int tries = 0;
    do
      d = static_cast<char>('0' + rng() % 10);
    while (r < 0 && step(r, d) >= 0 && ++tries < 1000);
    s += d;
    r = step(r, d);
  }
  s.resize(n);
  return s;
}

}  // namespace

// Where memory for the lanes' parsed words runs out, the search and the walk by lanes go the
// portable ways: a '-' first with 0 reached in a window of the lanes and never, and one byte in
// ten a '.' over several windows, with a space deep in it that fold_digits must refuse, on one
// worker and over three, against the plain loop.
TEST(Kernels, LanesWithoutTheirMemory) {
  std::mt19937_64 rng(41);
  std::vector<std::string> numbers = {reaching_zero(rng, 300000, '-', 2147483647, {100000}),
                                      reaching_zero(rng, 300000, '-', 268435456, {})};
  std::string dotted = testing_support::random_digits(rng, 400000);
  for (std::size_t i = 9; i < dotted.size(); i += 10)
    dotted[i] = '.';
  numbers.push_back(dotted);
  dotted[300001] = ' ';
  numbers.push_back(dotted);
  leftrem::force_no_lane_memory(true);
  for (const auto& split : {std::pair<unsigned, std::size_t>{1, 0}, {3, 65536}}) {
    remtools::force_split(split.first, split.second);
    for (const std::string& s : numbers) {
      for (const std::int32_t b : {2147483647, 268435456}) {
        SCOPED_TRACE(std::to_string(split.first) + " workers, mod " + std::to_string(b));
        expect_consistent(s, b);
      }
    }
  }
  remtools::force_split(0, 0);
  leftrem::force_no_lane_memory(false);
}

// Bytes of negative value close together and long enough for the 32 stretches side by side of
// leftrem's lane walk (16 KiB, about a whole window, and more), for moduli of 2^28 and more: every
// few hundred bytes the remainder steered to 0 ... 4 or 17, 18 before a byte of negative value,
// which may turn it negative, to z - m for z in [m - 8, m) before a byte of value 10 or more,
// which may turn it non-negative, or to a residue of 0 at a word's end or anywhere, so that
// signs change in most stretches and at their edges; and negative over tens of kilobytes where
// none changes. Every way of folding against the plain loop,
// on one worker and over 2, 3 and 33 (past the cap); the plain loop against exact arithmetic
// for the residue, and a space deep in the number refused.
TEST(Kernels, DenseBytesWalkedSideBySide) {
  std::mt19937_64 rng(31);
  const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  const std::string negative_bytes = {'.', '-', '\0', '\x80', '\xff', '/'};
  // A word that ends at 0, then bytes of value -176: the sign turns at the next word's first
  // byte, and no step after it ends near 0. Then the same after bytes of negative value dense,
  // at each place of a word: a remainder from which a byte turns the sign, in [0, 17] or
  // [-7, -1], and then that byte over and over, of value -176 or 79, which keeps the sign it
  // sets.
  for (const std::int32_t b : {2147483647, 999999937}) {
    SCOPED_TRACE(b);
    const std::uint32_t m = remtools::magnitude(b);
    const std::string s = ".D.D.D.D" + std::string(16408, '\x80');
    ASSERT_EQ(leftrem::fold_bytes({s.data(), 8}, b), 0);
    expect_left(s, b);
    for (std::size_t at = 0; at < 8; ++at) {
      for (const bool down : {true, false}) {
        std::string x;
        for (std::size_t k = 0; k < 20000 + at; ++k) {
          x += rng() % 3 == 0 ? negative_bytes[pick(negative_bytes.size())]
                              : static_cast<char>('0' + rng() % 10);
        }
        std::int32_t r = leftrem::fold_bytes({x.data(), x.size()}, b);
        if (down == (r < 0)) {
          x += residue_digits(r, b, 0);
          x += down ? "0" : ".";  // 0 or -2
          r = leftrem::fold_bytes({x.data(), x.size()}, b);
        }
        x += residue_digits(r, b, down ? pick(18) : m - 1 - pick(7));
        x += std::string(20000, down ? '\x80' : '\x7f');
        SCOPED_TRACE(std::to_string(at) + (down ? ", down" : ", up"));
        ASSERT_EQ(leftrem::fold_bytes({x.data(), x.size()}, b) < 0, down);
        expect_left(x, b);
      }
    }
  }
  const std::int32_t moduli[] = {2147483647, -2147483647, INT32_MIN,
                                 999999937,  268435456,   268435455};
  for (const std::int32_t b : moduli) {
    const std::uint32_t m = remtools::magnitude(b);
    for (const std::size_t n : {std::size_t{16400}, std::size_t{137300}, std::size_t{300000}}) {
      std::string s = "1";
      std::int32_t r = 1;  // the plain loop's remainder after s
      std::size_t changes = 0;
      const auto add = [&](const std::string& x) {
        s += x;
        const std::int32_t next = leftrem::fold_bytes({x.data(), x.size()}, b, r);
        changes += (next < 0) != (r < 0);
        r = next;
      };
      while (s.size() < n) {
        // Most stretches of the walk hold a few places where the sign may change, some none.
        const std::size_t gap = pick(4) == 0 ? 5000 + pick(10000) : 200 + pick(400);
        std::string x;
        for (std::size_t k = 0; k < gap; ++k) {
          x += rng() % 3 == 0 ? negative_bytes[pick(negative_bytes.size())]
                              : static_cast<char>('0' + rng() % 10);
        }
        add(x);
        switch (rng() % 6) {
          case 4: {
            // Negative, then long enough for whole windows where no sign changes: the two
            // walks of a part's stretch stay apart, and a part may start in them.
            add(residue_digits(r, b, 0));
            add(".");
            std::string y;
            for (std::size_t k = 20000 + pick(20000); k != 0; --k) {
              y += rng() % 3 == 0 ? negative_bytes[pick(negative_bytes.size())]
                                  : static_cast<char>('0' + rng() % 10);
            }
            add(y);
            break;
          }
          case 0:
            if (r < 0) add(residue_digits(r, b, 0));
            add(residue_digits(r, b, rng() % 5 == 0 ? 17 + rng() % 2 : rng() % 5));
            add(std::string(1, negative_bytes[pick(negative_bytes.size())]));
            break;
          case 1:
            // Negative first: from 0, a '.' takes the fold to -2.
            add(residue_digits(r, b, 0));
            add(".");
            add(residue_digits(r, b, m - 1 - rng() % 8));
            add(std::string(1, static_cast<char>(':' + rng() % 70)));
            break;
          case 2:
            add(std::string(7 - (s.size() + 10) % 8, '0'));
            add(residue_digits(r, b, 0));
            break;
          case 3:
            add(residue_digits(r, b, rng() % 30));
            break;
          default:
            break;
        }
      }
      SCOPED_TRACE(std::to_string(b) + ", " + std::to_string(s.size()) + " bytes");
      EXPECT_GT(changes, n / 20000);
      ASSERT_EQ(leftrem::fold_bytes({s.data(), s.size()}, b), r);
      ASSERT_EQ(static_cast<std::uint64_t>(std::int64_t{r} + m) % m, exact_value_residue(s, m));
      std::string spaced = s;
      spaced[s.size() / 2] = ' ';
      for (const unsigned workers : {1u, 2u, 3u, 33u}) {
        SCOPED_TRACE(std::to_string(workers) + " workers");
        remtools::force_split(workers, workers == 33 ? 512 : 4096);
        expect_left(s, b);
        ASSERT_EQ(leftrem::fold_digits({spaced.data(), spaced.size()}, b), std::nullopt);
      }
      remtools::force_split(0, 0);
    }
  }
}

// Bytes of negative value close together from the first 4096 bytes on go by the lanes' walk in
// turns over the workers, before any values of the parts: here over four windows of 32
// stretches of 4288 bytes, the remainder's sign turned (steered to 0, then a '.' or a digit) at
// the first and the last byte of windows and between, or nowhere, a window whose first bytes
// are digits only, where the turns end and the parts go on, and a space in the third window, which
// fold_digits refuses; for 2, 3 and 5 workers and past the most that take turns, for moduli at
// each end of the range the lanes take and just below it.
TEST(Kernels, DenseBytesWalkedInTurns) {
  std::mt19937_64 rng(47);
  constexpr std::size_t from = 4096;  // where the turns start
  constexpr std::size_t window = 32 * 4288;
  constexpr std::size_t n = from + 4 * window + 2000;
  const std::string negative_bytes = {'.', '-', '\0', '\x80', '\xff', '/'};
  const auto dense = [&](std::size_t k) {
    std::string x;
    for (; k != 0; --k) {
      x += rng() % 3 == 0 ? negative_bytes[static_cast<std::size_t>(rng() % negative_bytes.size())]
                          : static_cast<char>('0' + rng() % 10);
    }
    return x;
  };
  using places = std::vector<std::size_t>;
  const struct {
    places turns;             // the bytes that turn the sign
    std::size_t digits_from;  // where 6000 digits go, or 0
  } cases[] = {
      {{}, 0},
      {{from, from + window, from + 2 * window - 1, from + 3 * window + 1}, 0},
      {{from + 1, from + window - 1, from + window + 11, from + 2 * window + 2000}, 0},
      {{from + window - 1, from + 3 * window + 9}, from + 2 * window},
      {{from + 100}, from + window + 20},
      // Three windows where no sign turns, whose maps keep both signs apart, then digits.
      {{}, from + 3 * window},
  };
  for (const std::int32_t b : {2147483647, INT32_MIN, 268435456, 268435455}) {
    for (const auto& c : cases) {
      std::string s = "1";
      std::int32_t r = 1;
      const auto add = [&](const std::string& x) {
        s += x;
        r = leftrem::fold_bytes({x.data(), x.size()}, b, r);
      };
      bool digits_done = c.digits_from == 0;
      for (const std::size_t t : c.turns) {
        if (!digits_done && c.digits_from < t) {
          add(dense(c.digits_from - s.size()));
          add(testing_support::random_digits(rng, 6000));
          digits_done = true;
        }
        ASSERT_GE(t, s.size() + 10);
        add(dense(t - 10 - s.size()));
        const bool was_negative = r < 0;
        add(residue_digits(r, b, 0));
        ASSERT_EQ(r, 0);
        add(was_negative ? "5" : ".");
      }
      if (!digits_done) {
        add(dense(c.digits_from - s.size()));
        add(testing_support::random_digits(rng, 6000));
      }
      add(dense(n - s.size()));
      std::string spaced = s;
      spaced[from + 2 * window + 777] = ' ';
      for (const auto& [workers, least] :
           {std::pair<unsigned, std::size_t>{2, 4096}, {3, 66000}, {5, 33000}, {64, 512}}) {
        SCOPED_TRACE(std::to_string(workers) + " workers, mod " + std::to_string(b) + ", case " +
                     std::to_string(&c - cases));
        remtools::force_split(workers, least);
        expect_left(s, b);
        ASSERT_EQ(leftrem::fold_digits({spaced.data(), spaced.size()}, b), std::nullopt);
      }
      remtools::force_split(0, 0);
    }
  }
}

// The splits of the tests below, from one part to past the cap on parts; with 1, 2 and 3 workers
// a part holds windows of its own; the number is long enough for a window of the 32 lanes and
// one of eight stretches after the first bytes.
const struct {
  unsigned workers;
  std::size_t least;
  bool few = false;  // past the cap: fewer numbers, for the threads they start
} negative_splits[] = {{1, 4096},  {2, 100000},     {3, 66000},
                       {5, 33000}, {64, 512, true}, {300, 512, true}};
constexpr std::size_t negative_length = 215000;

// After a byte of negative value the remainder stays negative until the digits' modular fold
// reaches 0, which the parts of a split look for all at once, each window of a part as stretches
// folded side by side. Here it never does, after each byte of negative value, for moduli from
// the 32-bit top to 1, composite, odd and even, either sign; and with a letter among them.
TEST(Kernels, NegativeRemainderNeverBackOverTheParts) {
  std::mt19937_64 rng(11);
  const std::int32_t moduli[] = {2147483647, 2147483646,  2147483645, 214748364, 10000001, 10000000,
                                 1001,       11,          10,         7,         2,        1,
                                 -1,         -2147483647, -10000001,  -11,       INT32_MIN};
  std::vector<std::pair<std::string, std::int32_t>> never;
  for (const char lead : {'-', '.', '\0', '\xff'}) {
    for (const std::int32_t b : moduli)
      never.emplace_back(reaching_zero(rng, negative_length, lead, b, {}), b);
  }
  // Bytes of value 10 and 74 while the remainder is negative: among the first bytes, looked through
  // before the split, in the first and in the last stretch of a window of eight stretches (the
  // first window after those bytes and the next one) and of 32 (after which eight follow), and
  // in the last bytes. The windows start after the first bytes where the search splits, and
  // right after the bytes walked past the '-' where it goes in one part (one_part_from).
  for (const std::int32_t b : {2147483647, 214748364, 1001}) {
    const std::string digits = reaching_zero(rng, negative_length, '-', b, {});
    constexpr std::size_t windows_from = 65 + 4096;
    constexpr std::size_t one_part_from = 65;
    for (const std::size_t at :
         {std::size_t{165}, windows_from + 100, windows_from + 7 * 8192 + 3,
          windows_from + 65536 + 7 * 8192 + 5, windows_from + 31 * 4352 + 3,
          windows_from + 32 * 4352 + 7 * 8192 + 3, one_part_from + 31 * 4352 + 3,
          one_part_from + 32 * 4352 + 7 * 8192 + 3, negative_length - 9}) {
      never.emplace_back(digits, b);
      never.back().first.replace(at, 8, "z:z:z:z:");
    }
  }
  for (const auto& split : negative_splits) {
    remtools::force_split(split.workers, split.least);
    for (const auto& [s, b] : never) {
      if (split.few && (s[0] != '-' || (b != 2147483647 && b != 7))) continue;
      SCOPED_TRACE(std::to_string(split.workers) + " workers, byte " +
                   std::to_string(static_cast<unsigned char>(s[0])) + ", mod " + std::to_string(b));
      expect_left(s, b);
    }
  }
  remtools::force_split(0, 0);
}

// Where the first bytes leave the remainder negative, the search of its zero takes the windows
// of the lanes (32 stretches of 4352 bytes) in turns over the workers, before any values of the
// parts: here over four windows after the first 4096 bytes, for 2, 3 and 5 workers and past the
// most that take turns, 0 reached nowhere, at each edge of the first window and of the next, in
// its last stretch, in the last window, inside the first bytes or just after them, twice with a
// '-' between, and letters in a window, which it takes in order, for moduli at each end of the
// range the lanes take and just below it.
TEST(Kernels, NegativeRemainderSearchedInTurns) {
  std::mt19937_64 rng(43);
  constexpr std::size_t from = 4096;  // where the turns start
  constexpr std::size_t window = 32 * 4352;
  constexpr std::size_t n = from + 4 * window + 3000;
  using places = std::vector<std::size_t>;
  const struct {
    places zeros, again, letters;
  } cases[] = {
      {{}, {}, {}},
      {{from + 100}, {}, {}},
      {{from - 1}, {}, {}},
      {{from}, {}, {}},
      {{from + 1}, {}, {}},
      {{600}, {}, {}},
      {{from + window - 2}, {}, {}},
      {{from + window - 1}, {}, {}},
      {{from + window}, {}, {}},
      {{from + window + 7}, {}, {}},
      {{from + 2 * window + 31 * 4352 + 3}, {}, {}},
      {{from + 3 * window + 70000}, {}, {}},
      {{from + 4 * window + 100}, {}, {}},
      {{from + window + 500, from + 3 * window + 100}, {from + window + 501}, {}},
      {{}, {}, {from + window + 1000}},
      {{from + 2 * window + 9}, {}, {from + window + 1000, from + window + 1001}},
      // 0 in the last words of a stretch of the second window, which its steps reach last, and
      // a letter in the fourth, which a worker of its own takes in order before that: only the
      // first window in order to settle tells where the fold goes on.
      {{from + window + 4300}, {}, {from + 3 * window + 16}},
  };
  for (const auto& [workers, least] :
       {std::pair<unsigned, std::size_t>{2, 4096}, {3, 66000}, {5, 33000}, {64, 512}}) {
    remtools::force_split(workers, least);
    for (const std::int32_t b : {2147483647, 268435456, -2147483647, INT32_MIN, 268435455}) {
      for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(workers) + " workers, mod " + std::to_string(b) + ", case " +
                     std::to_string(&c - cases));
        const std::string s = reaching_zero(rng, n, '-', b, c.zeros, c.again, c.letters);
        for (const std::size_t z : c.zeros)
          ASSERT_EQ(leftrem::fold_bytes({s.data(), z + 1}, b), 0);
        expect_left(s, b);
      }
    }
  }
  remtools::force_split(0, 0);
}

// The same with numbers that reach 0 at chosen places: next to each seam between parts and
// between the stretches of a window, after each digit of a word, within the first bytes looked
// through on the calling thread, in the first and in the last part, twice, and after bytes of
// negative value spread over the parts.
TEST(Kernels, NegativeRemainderBackToZeroOverTheParts) {
  std::mt19937_64 rng(12);
  constexpr std::size_t n = negative_length;
  for (const auto& split : negative_splits) {
    if (split.workers == 300) continue;  // as 64: past the cap on parts
    remtools::force_split(split.workers, split.least);
    const std::size_t units = n / 16;
    const std::size_t parts = remtools::split_parts(units * 16);
    const auto seam = [&](std::size_t j) { return remtools::part_begin(units, parts, j) * 16; };
    // Each case: the bytes after which the fold is 0, and those of negative value after the
    // first. A zero at z - 1 lets the next part start from 0.
    const std::size_t first_seam = parts > 1 ? seam(1) : 100000;
    const std::size_t last_seam = parts > 1 ? seam(parts - 1) : 150000;
    const std::size_t window_seam = (parts > 1 ? first_seam : 65) + 3 * 8192;
    // The end of the fifth stretch of 4352 bytes in the first window of the 32 lanes: the last
    // words of a lane, which go by the plain steps when the kernel left the window early. In
    // one part the search starts after the 64 bytes walked past the '-'; in more, the first
    // part's search starts 4096 bytes later, the others' at their part's start.
    const std::size_t lane_seam = (parts > 1 ? first_seam : 65) + 5 * 4352;
    using places = std::vector<std::size_t>;
    const std::pair<places, places> cases[] = {
        {{first_seam - 1}, {}},
        {{first_seam - 2}, {}},
        {{first_seam - 9}, {}},
        {{first_seam}, {}},
        {{first_seam + 7}, {}},
        {{window_seam - 1}, {}},
        {{window_seam}, {}},
        {{window_seam + 1}, {}},
        {{window_seam + 2}, {}},
        {{window_seam + 3}, {}},
        {{window_seam + 4}, {}},
        {{window_seam + 5}, {}},
        {{window_seam + 6}, {}},
        {{lane_seam - 1}, {}},
        {{lane_seam - 9}, {}},
        {{lane_seam - 17}, {}},
        {{lane_seam - 20}, {}},
        {{100}, {}},
        {{4095}, {}},
        {{4160}, {}},
        {{5000}, {}},
        {{last_seam + 40}, {}},
        {{n - 3}, {}},
        {{n - 1}, {}},
        {{first_seam / 2, first_seam + 30}, {first_seam / 2 + 1}},
        {{first_seam / 2, first_seam + 50, last_seam + 100, n - 20},
         {first_seam / 2 + 1, last_seam + 101}},
        {{first_seam + 500, n - 1000}, {first_seam + 501}},
    };
    // Letters in the last stretch of a window of 32 stretches (of 4352 bytes) and of 8 (of
    // 8192), with 0 reached after them: the stretch that holds them goes by one chain.
    const std::size_t windows_from = parts > 1 ? 65 + 4096 : 65;
    for (const std::size_t last : {windows_from + 31 * 4352, windows_from + 7 * 8192}) {
      for (const std::int32_t b : {2147483647, 214748364}) {
        SCOPED_TRACE(std::to_string(split.workers) + " workers, mod " + std::to_string(b) +
                     ", letters at " + std::to_string(last));
        const std::string s =
            reaching_zero(rng, n, '-', b, {last + 1000}, {}, {last + 3, last + 4, last + 13});
        ASSERT_EQ(leftrem::fold_bytes({s.data(), last + 1001}, b), 0);
        ASSERT_LT(leftrem::fold_bytes({s.data(), last + 1000}, b), 0);
        expect_left(s, b);
      }
    }
    // A ':' (value 10) just after 0 is reached at each place of a word in a window of 32
    // stretches: where 0 comes at a word's first byte, the word ends at the value of ":" and six
    // digits, 10^7 or more, which only a look at that word's bytes tells from a fold still
    // negative.
    for (std::size_t k = 0; k < 8; ++k) {
      const std::size_t zero = windows_from + 10 * 4352 + k;
      for (const std::int32_t b : {2147483647, 268435456}) {
        SCOPED_TRACE(std::to_string(split.workers) + " workers, mod " + std::to_string(b) +
                     ", ':' after 0 at " + std::to_string(zero));
        std::string s = reaching_zero(rng, n, '-', b, {zero});
        s[zero + 1] = ':';
        ASSERT_EQ(leftrem::fold_bytes({s.data(), zero + 1}, b), 0);
        expect_left(s, b);
      }
    }
    for (const std::int32_t b : {2147483647, 2147483646, 268435456, 268435455, 214748364, 10000001,
                                 10000000, 1001, 11, 7, 2, -2147483647, INT32_MIN}) {
      if (split.few && b != 2147483647 && b != 7) continue;  // past the cap: the corners only
      for (const auto& [zeros, again] : cases) {
        SCOPED_TRACE(std::to_string(split.workers) + " workers, mod " + std::to_string(b) +
                     ", 0 after " + std::to_string(zeros[0]));
        const std::string s = reaching_zero(rng, n, '-', b, zeros, again);
        for (const std::size_t z : zeros)
          ASSERT_EQ(leftrem::fold_bytes({s.data(), z + 1}, b), 0);
        ASSERT_LT(leftrem::fold_bytes({s.data(), zeros[0]}, b), 0);
        expect_left(s, b);
      }
    }
  }
  remtools::force_split(0, 0);
}
