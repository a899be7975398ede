#include "leftrem/fold.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <memory>
#include <optional>
#include <thread>

#include "common/arith/eight_digits.hpp"
#include "common/arith/reducer.hpp"
#include "common/arith/weights.hpp"
#include "common/bytes/ascii.hpp"
#include "common/bytes/avx2/values.hpp"
#include "common/bytes/scan.hpp"
#include "common/bytes/values.hpp"
#include "common/bytes/values_in_windows.hpp"
#include "common/machine/prefetch.hpp"
#include "common/os/aligned_bytes.hpp"
#include "common/work/split.hpp"
#include "leftrem/avx2/fold.hpp"
#include "leftrem/lanes.hpp"
#include "leftrem/neon/fold.hpp"

namespace leftrem {
namespace {

using remtools::reducer;

constexpr std::size_t horner_digits = 16;     // digits per Horner step, base 10^16
constexpr std::size_t groups_per_batch = 16;  // parsed at once, per chain
constexpr std::size_t int_chains = 8;         // independent Horner chains

constexpr std::size_t batch_digits = horner_digits * groups_per_batch;
// Eight interleaved streams are more than the hardware prefetcher keeps ahead of.
constexpr std::ptrdiff_t prefetch_distance = std::ptrdiff_t{64} << 10;

using parse_groups = void (*)(const char*, std::size_t, std::uint64_t*) noexcept;

void parse_sixteen_digit_groups_swar(const char* p, std::size_t groups,
                                     std::uint64_t* out) noexcept {
  for (std::size_t g = 0; g < groups; ++g, p += horner_digits) {
    const std::uint64_t high = remtools::parse_eight_digits_unrolled(remtools::load_eight_bytes(p));
    const std::uint64_t low =
        remtools::parse_eight_digits_unrolled(remtools::load_eight_bytes(p + 8));
    out[g] = high * 100000000 + low;
  }
}

// The same for bytes of value 0 ... 79 (codes '0' ... 127): out[g] is the sum of the sixteen
// v_i 10^(15 - i), at most 79 * (10^16 - 1) / 9 < 2^57.
void parse_sixteen_value_groups_swar(const char* p, std::size_t groups,
                                     std::uint64_t* out) noexcept {
  for (std::size_t g = 0; g < groups; ++g, p += horner_digits) {
    const std::uint64_t high = remtools::parse_eight_values_unrolled(remtools::load_eight_bytes(p));
    const std::uint64_t low =
        remtools::parse_eight_values_unrolled(remtools::load_eight_bytes(p + 8));
    out[g] = high * 100000000 + low;
  }
}

// The value of the first 16 * groups digits at p, mod m but below 2m, congruent to it: the caller
// reduces it once more. `parse` gives each group's value; precondition: every one is below 2^57,
// as for digits (below 10^16) and for bytes of value 0 ... 79 (below 79 * (10^16 - 1) / 9).
//
// The digits split into `int_chains` stretches of equal length, each folded by its own chain so
// that the chains' multiplications overlap; the chains' remainders are then folded together in
// base 10^stretch. A short tail goes through one chain. Every chain value stays below 2m <= 2^32,
// so r * (10^16 mod m) plus a group, below 2^63 + 2^57, never wraps.
std::uint64_t fold_digit_groups(const char* p, std::size_t groups, const reducer& red,
                                parse_groups parse) noexcept {
  const std::uint64_t base = red.pow10(horner_digits);
  std::uint64_t values[int_chains][groups_per_batch];
  std::uint64_t r = 0;

  const std::size_t stretch = groups / (int_chains * groups_per_batch) * groups_per_batch;
  if (stretch != 0) {
    std::uint64_t acc[int_chains] = {};
    for (std::size_t g = 0; g < stretch; g += groups_per_batch) {
      for (std::size_t c = 0; c < int_chains; ++c) {
        const char* at = p + (c * stretch + g) * horner_digits;
        remtools::prefetch_range(at, prefetch_distance, batch_digits);
        parse(at, groups_per_batch, values[c]);
      }
      for (std::size_t j = 0; j < groups_per_batch; ++j) {
        for (std::size_t c = 0; c < int_chains; ++c) {
          acc[c] = red.reduce_lazy(acc[c] * base + values[c][j]);
        }
      }
    }
    const std::uint64_t step = red.pow10(stretch * horner_digits);
    for (const std::uint64_t a : acc)
      r = red.reduce(r * step + a);
    p += int_chains * stretch * horner_digits;
    groups -= int_chains * stretch;
  }

  while (groups != 0) {
    const std::size_t n = std::min(groups, groups_per_batch);
    parse(p, n, values[0]);
    for (std::size_t j = 0; j < n; ++j)
      r = red.reduce_lazy(r * base + values[0][j]);
    p += n * horner_digits;
    groups -= n;
  }
  return r;
}

// The value of the n words at w, each 19 digits (below 10^19), the first most significant, mod
// m. Chains on separate stretches as above; every chain value stays below m, so
// r * (10^19 mod m) + word < 2^62 + 10^19 < 2^64 never wraps.
std::uint64_t fold_words(const std::uint64_t* w, std::size_t n, const reducer& red) noexcept {
  constexpr std::size_t digits = remtools::packed_number::word_digits;
  const std::uint64_t base = red.pow10(digits);
  std::uint64_t r = 0;
  const std::size_t stretch = n / int_chains;
  if (stretch != 0) {
    std::uint64_t acc[int_chains] = {};
    for (std::size_t j = 0; j < stretch; ++j) {
      if (j % 8 == 0) {
        for (std::size_t c = 0; c < int_chains; ++c)
          remtools::prefetch_range(reinterpret_cast<const char*>(w + c * stretch + j),
                                   prefetch_distance, 64);
      }
      for (std::size_t c = 0; c < int_chains; ++c)
        acc[c] = red.reduce(acc[c] * base + w[c * stretch + j]);
    }
    const std::uint64_t step = red.pow10(stretch * digits);
    for (const std::uint64_t a : acc)
      r = red.reduce(red.multiply(r, step) + a);
    w += int_chains * stretch;
    n -= int_chains * stretch;
  }
  for (std::size_t j = 0; j < n; ++j)
    r = red.reduce(r * base + w[j]);
  return r;
}

using fold_blocks = bool (*)(const char*, std::size_t, const chain_step&, std::int32_t*) noexcept;

// A kernel's parts: the parse for the Horner loops above, and the chains of lanes.hpp where it
// has them (null otherwise), for digits and for bytes of value 0 ... 79, and the search of a
// negative remainder's zero and the walk of bytes of any value (lanes.hpp; null where the kernel
// has none). Where it has a value of bytes of its own for digits and for bytes of value
// 0 ... 79, that takes their place (the Horner loops and chains are then not used).
struct kernels {
  parse_groups parse;
  fold_blocks blocks;
  parse_groups parse_values;
  fold_blocks value_blocks;
  parse_lanes lanes;
  search_words search;
  parse_walk_lanes walk_lanes;
  walk_words walk;
  // The value of bytes that are all digits, or all of value 0 ... 79, as a number of their own,
  // and nothing otherwise.
  remtools::checked_value_kernel value_of_digits;
  remtools::checked_value_kernel value_of_low_values;
};

// k's parts; the portable ones for a kernel this build lacks.
constexpr kernels parts_of(remtools::kernel k) noexcept {
  if constexpr (remtools::kernel_built(remtools::kernel::avx2)) {
    if (k == remtools::kernel::avx2) {
      return {.parse = parse_sixteen_digit_groups_swar,
              .blocks = nullptr,
              .parse_values = parse_sixteen_value_groups_swar,
              .value_blocks = nullptr,
              .lanes = parse_lanes_avx2,
              .search = search_low_words_avx2,
              .walk_lanes = parse_walk_lanes_avx2,
              .walk = walk_words_avx2,
              .value_of_digits = remtools::value_of_digits_avx2,
              .value_of_low_values = remtools::value_of_low_values_avx2};
    }
  }
  if constexpr (remtools::kernel_built(remtools::kernel::neon)) {
    if (k == remtools::kernel::neon) {
      return {.parse = parse_sixteen_digit_groups_neon,
              .blocks = fold_digit_blocks_checked_neon,
              .parse_values = parse_sixteen_value_groups_swar,
              .value_blocks = fold_value_blocks_checked_neon,
              .lanes = nullptr,
              .search = nullptr,
              .walk_lanes = nullptr,
              .walk = nullptr,
              .value_of_digits = nullptr,
              .value_of_low_values = nullptr};
    }
  }
  return {.parse = parse_sixteen_digit_groups_swar,
          .blocks = nullptr,
          .parse_values = parse_sixteen_value_groups_swar,
          .value_blocks = nullptr,
          .lanes = nullptr,
          .search = nullptr,
          .walk_lanes = nullptr,
          .walk = nullptr,
          .value_of_digits = nullptr,
          .value_of_low_values = nullptr};
}

// Every kernel's parts, indexed by remtools::kernel, fixed when the program is built.
constexpr std::array<kernels, remtools::kernel_count> kernel_table = {
    parts_of(remtools::kernel::portable), parts_of(remtools::kernel::avx2),
    parts_of(remtools::kernel::neon)};

const kernels& kernels_for(remtools::kernel k) noexcept {
  return kernel_table[static_cast<std::size_t>(k)];
}

// What folding whole blocks by the chains of lanes.hpp takes, set once per run.
struct chain_folder {
  explicit chain_folder(const reducer& r) noexcept : red(r) {
    const std::uint64_t base = red.pow10(block_digits);
    const auto m = static_cast<double>(red.modulus());
    step = {m, static_cast<double>(base), static_cast<double>(base) / m};
    remtools::fill_weights(weight, simd_chains, lane_digits, red);
    // Chains lie in (-2^31, 2^31): 2^31 added makes them unsigned, and m - (2^31 mod m) takes it
    // off.
    offset = red.modulus() - red.reduce(std::uint64_t{1} << 31);
  }

  // The value mod m of the blocks' chains. The terms, each below m, do not wait on each other,
  // so that their reductions overlap; the 32 of them sum below 2^36.
  std::uint64_t combine(const std::int32_t* values) const noexcept {
    std::uint64_t sum = 0;
    for (std::size_t j = 0; j < simd_chains; ++j) {
      const std::uint64_t c =
          static_cast<std::uint64_t>(std::int64_t{values[j]} + (std::int64_t{1} << 31)) + offset;
      sum += red.multiply(red.reduce(c), weight[j]);
    }
    return red.reduce(sum);
  }

  reducer red;
  chain_step step{};
  std::uint64_t weight[simd_chains];  // 10^(8 (31 - j)) mod m
  std::uint64_t offset = 0;
};

// fold_bytes, bit for bit, with fewer divisions. Write the remainder x in (-m, m) as q - m s,
// with q = x mod m in [0, m) and s = 1 where x < 0, else 0. Every step keeps x congruent to the
// number so far, so q follows the modular fold alone; the truncated remainder takes the sign of
// its dividend 10 x + v, or is 0: s' = [10 x + v < 0] & [q' != 0]. With v in [-176, 79], the
// sign can change at a byte only from x in [-7, 17], or where q' is 0.
//
// For m >= 2^20 (`sparse_`), eight bytes a step. With u = v + 176 in [0, 255] for every byte and
// U_j the value of the first j u's in base 10, below 255 * 11111111 < 2^32, the q after j bytes
// is Q_j = (q 10^j + U_j - 176 (10^j - 1) / 9) mod m, taken as
// reduce(q * power[j] + U_j + offset[j]) < 2^62 + 2^32 + 2^31, from the step's q alone. A step
// from x outside [-7, 17] first takes only Q_4 and Q_8 (far_step). If some Q_j, 1 <= j <= 4, is
// congruent to a z in [-7, 17], then Q_4 is congruent to z 10^(4 - j) plus the value of the
// bytes j ... 3, which lies in [-7000 - 176 * 111, 17000 + 79 * 111] = [-26536, 25769]; so Q_4
// is at most 25769 or at least m - 26536, and the same holds for Q_8 and the Q_j, 5 <= j <= 8.
// Where neither is, the sign stays as it is over the eight bytes, and x becomes Q_8 - m s.
// Otherwise all eight Q_j are taken (step): for byte j, with d = 10 Q_j + v (-176 <= d < 2^35)
// and x_j = Q_j - m s_j, the dividend is d - 10 m s_j, so s_(j+1) is a_j | (s_j & b_j), with
// a_j = [d < 0] & [Q_(j+1) != 0] and b_j = [d < 10 m] & [Q_(j+1) != 0]. As a_j implies b_j,
// that is the carry out of bit j of A + B + s_0, A and B the bitmasks of the a's and b's: s_8
// is bit 8 of that sum.
//
// For a smaller modulus, where at most one byte in dense_share is of negative value: while x is
// non-negative, every byte of value 0 ... 79 keeps it so and folds modularly, so the run of such
// bytes that starts the next eight, L <= 8 of them, of the value V < 79 * 11111111 < 2^30 in
// base 10, goes as x = reduce(x * (10^L mod m) + V) < 2^62 + 2^30. Every other byte goes alone,
// as the plain loop takes it: the dividend, from -(10 (m - 1) + 176) to 10 (m - 1) + 79, by one
// division, which here costs less than the multiplications of a reduction of a signed
// dividend; so do the last n % 8 bytes. Where more bytes are of negative value, the runs are
// too short to pay for the look at them, and the plain loop takes all the bytes.
class byte_walker {
 public:
  byte_walker(std::int32_t b, const reducer& red) noexcept
      : b_(b), red_(red), sparse_(red.modulus() >= least_sparse_modulus) {
    std::uint64_t repunit = 0;
    for (unsigned j = 1; j <= 8; ++j) {
      repunit = repunit * 10 + 1;
      power_[j] = red.pow10(j);
      offset_[j] = red.reduce(red.modulus() - red.reduce(176 * repunit));
    }
  }

  std::int32_t operator()(std::span<const char> a, std::int32_t r) const noexcept {
    const auto m = static_cast<std::int64_t>(red_.modulus());
    const char* p = a.data();
    const std::size_t n = a.size();
    std::int64_t x = r;
    std::size_t i = 0;
    if (sparse_) {
      for (; n - i >= 8; i += 8) {
        if (!far_step(p + i, x)) x = step(p + i, x);
      }
    } else if (dense(a)) {
      return fold_bytes(a, b_, r);
    } else {
      while (n - i >= 8) {
        if (x >= 0) {
          const std::uint64_t word = remtools::load_eight_bytes(p + i);
          const std::uint64_t others = remtools::negative_value_bytes(word);
          const std::size_t run =
              others == 0 ? 8 : static_cast<std::size_t>(std::countr_zero(others)) / 8;
          if (run != 0) {
            const std::uint64_t digits =
                run == 8 ? word : word << (64 - 8 * run) | zeros >> (8 * run);
            x = static_cast<std::int64_t>(
                red_.reduce(static_cast<std::uint64_t>(x) * power_[run] +
                            remtools::parse_eight_values_unrolled(digits)));
            i += run;
            continue;
          }
        }
        x = (10 * x + remtools::digit_value(p[i])) % m;
        ++i;
      }
    }
    for (; i < n; ++i)
      x = (10 * x + remtools::digit_value(p[i])) % m;
    return static_cast<std::int32_t>(x);
  }

  // Whether `both` and `words` may be used: m >= 2^20.
  bool sparse() const noexcept { return sparse_; }

  // The walks from x = q - m s[k] over the `count` words of eight bytes at p, q in [0, m) their
  // residue: q becomes the residue after them, and s[k] the sign there. Precondition: sparse().
  void words(const char* p, std::size_t count, std::uint64_t& q,
             std::array<unsigned, 2>& s) const noexcept {
    const std::uint64_t m = red_.modulus();
    for (std::size_t i = 0; i < 8 * count; i += 8) {
      std::uint64_t next = 0;
      if (q > 17 && q < m - 7 && far_residue(p + i, q, next)) {
        q = next;
        continue;
      }
      const unsigned carries = step_carries(p + i, q);
      s[0] = (carries + s[0]) >> 8;
      s[1] = (carries + s[1]) >> 8;
    }
  }

  // Where some Q_j of a word may be near 0 (far_residue): Q_4 or Q_8 congruent to a value in
  // [-near_below, near_above].
  static constexpr std::uint64_t near_above = 25769;
  static constexpr std::uint64_t near_below = 26536;

  // The walks over a from the two remainders of residue q in (0, m), x = q and x = q - m, both
  // at once: their ends, in that order. The two stay congruent, so one chain of residues serves
  // both: far_residue where neither x lies in [-7, 17], otherwise step_carries, from whose
  // A + B each start's sign follows by its own s_0. Precondition: sparse().
  std::array<std::int32_t, 2> both(std::span<const char> a, std::uint64_t q) const noexcept {
    const std::uint64_t m = red_.modulus();
    const char* p = a.data();
    const std::size_t n = a.size();
    std::array<unsigned, 2> s = {0, 1};  // the signs of the walks from x = q and x = q - m
    std::size_t i = n / 8 * 8;
    words(p, n / 8, q, s);
    const unsigned s_low = s[0];
    const unsigned s_high = s[1];
    const auto sm = static_cast<std::int64_t>(m);
    std::int64_t x_low = static_cast<std::int64_t>(q) - (s_low != 0 ? sm : 0);
    std::int64_t x_high = static_cast<std::int64_t>(q) - (s_high != 0 ? sm : 0);
    for (; i < n; ++i) {
      const int v = remtools::digit_value(p[i]);
      x_low = (10 * x_low + v) % sm;
      x_high = (10 * x_high + v) % sm;
    }
    return {static_cast<std::int32_t>(x_low), static_cast<std::int32_t>(x_high)};
  }

 private:
  static constexpr std::uint64_t least_sparse_modulus = std::uint64_t{1} << 20;
  static constexpr std::size_t dense_share = 6;
  static constexpr std::uint64_t zeros = 0x3030303030303030;  // eight '0'

  // More than one byte in dense_share of negative value.
  static bool dense(std::span<const char> a) noexcept {
    return remtools::count_negative_values_in_words(a.data(), a.size()) * dense_share > a.size();
  }

  // The step from x over the eight bytes at p by Q_4 and Q_8 alone; false, x untouched, where
  // the sign might change.
  bool far_step(const char* p, std::int64_t& x) const noexcept {
    if (x >= -7 && x <= 17) return false;
    const auto m = static_cast<std::int64_t>(red_.modulus());
    const auto q = static_cast<std::uint64_t>(x < 0 ? x + m : x);
    std::uint64_t q8 = 0;
    if (!far_residue(p, q, q8)) return false;
    x = static_cast<std::int64_t>(q8) - (x < 0 ? m : 0);
    return true;
  }

  // far_step's look at the residue q alone: q8 = Q_8, and false where some Q_j may be near 0.
  bool far_residue(const char* p, std::uint64_t q, std::uint64_t& q8) const noexcept {
    // The u's, the first byte lowest: pairs u_i 10 + u_(i+1) below 2805 in 16-bit lanes, then
    // quadruples below 283305 in 32-bit lanes.
    const std::uint64_t w = remtools::load_eight_bytes(p) ^ 0x8080808080808080;
    const std::uint64_t pairs = (w & 0x00FF00FF00FF00FF) * 10 + (w >> 8 & 0x00FF00FF00FF00FF);
    const std::uint64_t quads =
        (pairs & 0x0000FFFF0000FFFF) * 100 + (pairs >> 16 & 0x0000FFFF0000FFFF);
    const std::uint64_t u4 = quads & 0xFFFFFFFF;
    const std::uint64_t u8 = u4 * 10000 + (quads >> 32);
    const std::uint64_t q4 = red_.reduce(q * power_[4] + u4 + offset_[4]);
    q8 = red_.reduce(q * power_[8] + u8 + offset_[8]);
    const std::uint64_t top = red_.modulus() - near_below;
    return q4 > near_above && q4 < top && q8 > near_above && q8 < top;
  }

  // The step from x over the eight bytes at p by all eight Q_j.
  std::int64_t step(const char* p, std::int64_t x) const noexcept {
    const auto m = static_cast<std::int64_t>(red_.modulus());
    const auto s = static_cast<unsigned>(x < 0);
    auto q = static_cast<std::uint64_t>(x + (s != 0 ? m : 0));
    const unsigned carries = step_carries(p, q);
    const unsigned negative = (carries + s) >> 8;
    return static_cast<std::int64_t>(q) - (negative != 0 ? m : 0);
  }

  // step's work that does not depend on the sign s_0: q becomes Q_8, and the result is A + B,
  // so that s_8 is bit 8 of it plus s_0.
  unsigned step_carries(const char* p, std::uint64_t& q) const noexcept {
    const auto m = static_cast<std::int64_t>(red_.modulus());
    std::uint64_t at[9];
    int v[8];
    at[0] = q;
    std::uint64_t u = 0;
    for (unsigned j = 0; j < 8; ++j) {
      v[j] = remtools::digit_value(p[j]);
      u = u * 10 + static_cast<std::uint64_t>(v[j] + 176);
      at[j + 1] = red_.reduce(q * power_[j + 1] + u + offset_[j + 1]);
    }
    unsigned below_zero = 0;  // the a's
    unsigned below_top = 0;   // the b's
    for (unsigned j = 0; j < 8; ++j) {
      const std::int64_t d = 10 * static_cast<std::int64_t>(at[j]) + v[j];
      const auto nonzero = static_cast<unsigned>(at[j + 1] != 0);
      below_zero |= (static_cast<unsigned>(d < 0) & nonzero) << j;
      below_top |= (static_cast<unsigned>(d < 10 * m) & nonzero) << j;
    }
    q = at[8];
    return below_zero + below_top;
  }

  std::int32_t b_;
  reducer red_;
  bool sparse_;
  std::uint64_t power_[9] = {};   // 10^j mod m
  std::uint64_t offset_[9] = {};  // -176 (10^j - 1) / 9 mod m
};

// The distance between the chains of a kernel's search_words and walk_words. Chains a multiple of
// 4 KiB apart would read lines of the same few cache sets, more of them than the sets hold:
// 256 bytes more spreads them over the sets, whole blocks still.
constexpr std::size_t lane_stride_bytes = 4096 + 256;

// The words of each stretch of a window of the search's lanes: a multiple of 4, and few enough
// for parse_lanes' sums (lanes.hpp).
constexpr std::size_t lane_words = lane_stride_bytes / 8;
static_assert(lane_words % 4 == 0 && lane_words <= 1024);

// The words of each stretch of a window of the lanes' walk at the most (lane_walker).
constexpr std::size_t walk_lane_words = 64 * 67 / 8;

// The memory that a window's parsed words take: the search's doubles, or the walk's halves.
constexpr std::size_t lane_scratch_bytes =
    std::max(sizeof(double) * search_lanes * lane_words,
             sizeof(std::int32_t) * search_lanes * 2 * walk_lane_words);

// The weights of parse_walk_lanes for a window's longest stretches, two for each half.
constexpr std::size_t walk_weights = 2 * 2 * walk_lane_words;

// Word i of k weighs 10^(g (k - 1 - i)) mod m: into hi and lo in halves of 16 bits.
template <std::size_t K>
void set_weights(const reducer& red, unsigned g, std::array<double, K>& hi,
                 std::array<double, K>& lo) noexcept {
  const std::uint64_t step = red.pow10(g);
  std::uint64_t weight = red.reduce(1);
  for (std::size_t i = K; i-- > 0;) {
    hi[i] = static_cast<double>(weight >> 16);
    lo[i] = static_cast<double>(weight & 0xffff);
    weight = red.multiply(weight, step);
  }
}

// Half k of the walk's longest stretches weighs 10^(4 (2 walk_lane_words - 1 - k)) mod m, at
// w[walk_weight_at(k)] and the place after it.
void set_walk_weights(const reducer& red, std::int64_t* w) noexcept {
  const std::uint64_t step = red.pow10(4);
  std::uint64_t weight = red.reduce(1);
  for (std::size_t k = 2 * walk_lane_words; k-- > 0;) {
    w[walk_weight_at(k)] = w[walk_weight_at(k) + 1] = static_cast<std::int64_t>(weight);
    weight = red.multiply(weight, step);
  }
}

// What a thread's search and walk by lanes work in: the words of a window as parse_lanes or
// parse_walk_lanes gives them, and the weights of a stretch's words (the search's, of 8 digits)
// and halves (the walk's, of 4 bytes, after the words) for the modulus they last took. Each
// thread's own, made on its first use and kept, so that a search left by a long jump owns
// nothing.
struct lane_scratch {
  remtools::aligned_bytes words;  // lane_scratch_bytes and the walk's weights, once made
  std::uint32_t m = 0;            // the weights' modulus; 0 before the first
  std::array<double, lane_words> hi{};
  std::array<double, lane_words> lo{};

  std::int64_t* walk_weights() const noexcept {
    return reinterpret_cast<std::int64_t*>(words.get() + lane_scratch_bytes);
  }
};

std::atomic<bool> lane_memory_refused{false};  // force_no_lane_memory

// This thread's lane_scratch, with the weights for red's modulus (at most 2^31); null where
// memory for the words ran out.
lane_scratch* lane_scratch_for(const reducer& red) noexcept {
  if (lane_memory_refused.load(std::memory_order_relaxed)) return nullptr;
  thread_local lane_scratch s;
  if (!s.words) {
    static_assert(lane_scratch_bytes % 32 == 0);
    s.words =
        remtools::make_aligned_bytes(lane_scratch_bytes + sizeof(std::int64_t) * walk_weights);
  }
  if (!s.words) return nullptr;
  if (s.m != red.modulus()) {
    set_weights(red, 8, s.hi, s.lo);
    set_walk_weights(red, s.walk_weights());
    s.m = red.modulus();
  }
  return &s;
}

// x mod m, for |x| < 2^63.
std::uint64_t residue_of(std::int64_t x, const reducer& red) noexcept {
  const std::uint64_t r = red.reduce(static_cast<std::uint64_t>(x < 0 ? -x : x));
  return x < 0 && r != 0 ? red.modulus() - r : r;
}

// The value mod m of a stretch whose parse_lanes gave the sums hi and lo, integers below 2^53
// in magnitude: hi 2^16 + lo.
std::uint64_t value_of_sums(double hi, double lo, const reducer& red) noexcept {
  return red.reduce((residue_of(static_cast<std::int64_t>(hi), red) << 16) +
                    residue_of(static_cast<std::int64_t>(lo), red));
}

// The window of `bytes` bytes after the one at `at`, where that one is read in place (w is `at`
// itself, not a copy) and the next one lies whole before `end`; else null. A lanes kernel asks
// for its lines while it works on the one before.
const char* next_in_place(const char* w, const char* at, const char* end,
                          std::size_t bytes) noexcept {
  return w == at && static_cast<std::size_t>(end - at) >= 2 * bytes ? at + bytes : nullptr;
}

// The residue mod m of a value of a kernel's chains: an integer x with |x| < m.
inline std::uint64_t chain_residue(double x, std::int64_t m) noexcept {
  const auto v = static_cast<std::int64_t>(x);
  return static_cast<std::uint64_t>(v < 0 ? v + m : v);
}

// byte_walker::words over windows of search_lanes stretches side by side, by the kernel's
// walk_words, for m >= least_searched_modulus. The kernel's parse_walk_lanes takes the values of
// every half word of the window once, into memory of the thread's own (lane_scratch), with the
// sums that give each stretch's value, so the residue at each stretch's start, and tells whether
// a look for whitespace is needed; then walk_words walks them all from there at once, and a word
// before which or after one of whose two steps a chain's a lies in [-near_below, near_above] goes
// through byte_walker::words from its exact residue: with |a| <= m / 2 + 2^18 < m - near_below,
// a is the value in that range that Q_4 or Q_8 is congruent to, if any. So does every word where
// the sign may change: a sign changes only at a byte whose residue before it is congruent to a
// value in [-7, 17], or whose residue after it is 0 (byte_walker), which makes the end of the
// step before it near where the byte is the first of its step, and the end of its own step near
// otherwise. The step before a word's first byte is the last of the word before, or the
// stretch's start: so the look takes the value before each word as well as after each step.
// Each stretch's walk is a map from its sign at its start to its sign at its end, and the
// window's is the maps in order.
class lane_walker {
 public:
  // The least bytes that window() takes, and the most.
  static constexpr std::size_t least_bytes = 16384;
  static constexpr std::size_t most_bytes = search_lanes * 64 * 67;
  // The bytes of each stretch of a window of most_bytes.
  static constexpr std::size_t longest_stride = most_bytes / search_lanes;

  lane_walker(const reducer& red, const byte_walker& walk, parse_walk_lanes parse,
              walk_words kernel) noexcept
      : red_(red),
        walk_(walk),
        parse_(red.modulus() >= least_searched_modulus ? parse : nullptr),
        kernel_(parse_ != nullptr ? kernel : nullptr),
        longest_step_(red.pow10(longest_stride)) {
    const auto m = static_cast<double>(red.modulus());
    const auto base = static_cast<double>(red.pow10(4));
    step_ = {m, base, base / m};
  }

  bool usable() const noexcept { return kernel_ != nullptr; }

  // byte_walker::words over the first bytes at p of the n >= least_bytes there, as many as a
  // window takes; returns that many. Where `spaced` is not null, it tells whether one of those
  // bytes is whitespace. `ahead`, where not null, is where the caller reads next, in place: its
  // lines are asked for during the walk. Precondition: usable().
  std::size_t window(const char* p, std::size_t n, std::uint64_t& q, std::array<unsigned, 2>& s,
                     bool* spaced = nullptr, const char* ahead = nullptr) const noexcept {
    const std::size_t stride = stride_for(n);
    const std::size_t taken = search_lanes * stride;
    lane_scratch* const x = lane_scratch_for(red_);
    if (x == nullptr) {
      // No memory for the halves: the window by the plain walk, in order.
      if (spaced != nullptr) *spaced = remtools::find_space(p, taken) != taken;
      walk_.words(p, taken / 8, q, s);
      return taken;
    }
    std::int64_t sums[search_lanes];
    const bool low_codes = parse_window(p, stride, *x, sums);
    walk_parsed(p, stride, *x, sums, q, s, ahead);
    if (spaced != nullptr) *spaced = low_codes && remtools::find_space(p, taken) != taken;
    return taken;
  }

  // The first part of window() over the window of 32 stretches of `stride` bytes at p, into
  // x: the halves, and the sums of its stretches into sums[0 ... search_lanes); whether some
  // byte's code is below 33. Precondition: usable().
  bool parse_window(const char* p, std::size_t stride, lane_scratch& x,
                    std::int64_t* sums) const noexcept {
    const std::size_t words = stride / 8;
    // The last weights are those of a stretch as long as this one; the halves it skips are a
    // multiple of 8, whole groups of parse_walk_lanes' order.
    const std::size_t skip = 2 * (walk_lane_words - words);
    return parse_(p, stride, words, x.walk_weights() + walk_weight_at(skip),
                  reinterpret_cast<std::int32_t*>(x.words.get()), sums);
  }

  // The value mod m, as a number of its own, of a window of the longest stretches that
  // parse_window took.
  std::uint64_t longest_value(const std::int64_t* sums) const noexcept {
    std::uint64_t v = 0;
    for (std::size_t c = 0; c < search_lanes; ++c)
      v = red_.reduce(red_.multiply(v, longest_step_) + residue_of(sums[c], red_));
    return v;
  }

  // The rest of window() over the window that parse_window took into x last, from its residue q:
  // q becomes the residue after it, and s the map of its signs after s's.
  void walk_parsed(const char* p, std::size_t stride, lane_scratch& x, const std::int64_t* sums,
                   std::uint64_t& q, std::array<unsigned, 2>& s, const char* ahead) const noexcept {
    constexpr double near_low = -static_cast<double>(byte_walker::near_below);
    constexpr double near_high = static_cast<double>(byte_walker::near_above);
    const std::uint64_t m = red_.modulus();
    const std::size_t words = stride / 8;
    const auto* const h = reinterpret_cast<const std::int32_t*>(x.words.get());
    double a[search_lanes];
    double before[search_lanes];
    std::uint32_t near = 0;
    const bool longest = stride == longest_stride;
    const std::uint64_t stride_step = longest ? longest_step_ : red_.pow10(stride);
    std::uint64_t start = q;
    for (std::size_t c = 0; c < search_lanes; ++c) {
      a[c] = static_cast<double>(start);
      start = red_.reduce(red_.multiply(start, stride_step) + residue_of(sums[c], red_));
    }
    std::array<std::array<unsigned, 2>, search_lanes> signs;
    signs.fill({0, 1});
    for (std::size_t i = 0; i < words; ++i) {
      i = kernel_(h, i, words, step_, ahead, near_low, near_high, a, before, near);
      for (; near != 0; near &= near - 1) {
        const auto c = static_cast<std::size_t>(remtools::count_trailing_zeros(near));
        std::uint64_t y = chain_residue(before[c], static_cast<std::int64_t>(m));
        walk_.words(p + c * stride + 8 * i, 1, y, signs[c]);
      }
    }
    for (const std::array<unsigned, 2>& t : signs)
      s = {t[s[0]], t[s[1]]};
    q = start;
  }

  // byte_walker's walk from r over the first bytes at p of the n >= least_bytes there, as many
  // as window() takes: r becomes the remainder after them; returns that many. `spaced` as there.
  std::size_t walk(const char* p, std::size_t n, std::int32_t& r, bool* spaced = nullptr,
                   const char* ahead = nullptr) const noexcept {
    const auto m = static_cast<std::int64_t>(red_.modulus());
    auto q = static_cast<std::uint64_t>(r < 0 ? r + m : r);
    std::array<unsigned, 2> s = {0, 1};
    const std::size_t taken = window(p, n, q, s, spaced, ahead);
    r = static_cast<std::int32_t>(static_cast<std::int64_t>(q) - (s[r < 0 ? 1u : 0u] != 0 ? m : 0));
    return taken;
  }

 private:
  // A stretch's bytes for n bytes in all: 64 k with k odd, so that the chains' lines spread over
  // the cache's sets, and at most 67, as many as n holds.
  static std::size_t stride_for(std::size_t n) noexcept {
    const std::size_t k = std::min<std::size_t>(n / search_lanes / 64, 67);
    return 64 * (k % 2 == 0 ? k - 1 : k);
  }

  static_assert(longest_stride / 8 == walk_lane_words);

  reducer red_;
  const byte_walker& walk_;  // its group_folder's, which is not copied
  parse_walk_lanes parse_;
  walk_words kernel_;
  std::uint64_t longest_step_;  // 10^longest_stride mod m
  chain_step step_{};
};

// Stretches of bytes of value 0 ... 79 go through the kernels a window at a time; shorter ones,
// between bytes of negative value, through the plain loop.
constexpr std::size_t value_window_bytes = 16384;
constexpr std::size_t least_stretch_bytes = 64;
// Where the remainder may be negative, the plain loop runs this many bytes between looks at it.
constexpr std::size_t settle_bytes = 64;

// The groups of 16 digits that start at `p`, folded by one kernel mod |b|: groups [from, to)
// as a number of their own. Where the kernel has chains, whole blocks of 256 digits go through
// them and the groups after the last block through one of the Horner loops above.
struct group_folder {
  static constexpr std::size_t horner_steps_per_block = block_digits / horner_digits;

  group_folder(const char* digits, std::int32_t b, remtools::kernel k) noexcept
      : p(digits),
        red(remtools::magnitude(b)),
        kernel(kernels_for(k)),
        by_chains(red),
        walk(b, red),
        lanes(red, walk, kernel.walk_lanes, kernel.walk) {}
  group_folder(const group_folder&) = delete;
  group_folder& operator=(const group_folder&) = delete;

  std::uint64_t operator()(std::size_t from, std::size_t to) const noexcept {
    return *fold(from, to, false);
  }

  // The same for `groups` groups at `at`.
  std::uint64_t operator()(const char* at, std::size_t groups) const noexcept {
    return *fold_at(at, groups, false);
  }

  std::optional<std::uint64_t> fold(std::size_t from, std::size_t to, bool check) const noexcept {
    return fold_at(p + from * horner_digits, to - from, check);
  }

  std::optional<std::uint64_t> fold_at(const char* at, std::size_t groups,
                                       bool check) const noexcept {
    if (kernel.value_of_digits != nullptr)
      return kernel.value_of_digits(at, groups * horner_digits, red);
    return fold_by(at, groups, check ? remtools::find_nondigit : nullptr, kernel.blocks,
                   kernel.parse);
  }

  // The value of the `groups` groups at `at` of bytes of value 0 ... 79 (codes '0' ... 127), as
  // a number of their own: where `check`, nothing when any byte is outside '0' ... 127, and
  // otherwise that is a precondition.
  std::optional<std::uint64_t> fold_values_at(const char* at, std::size_t groups,
                                              bool check) const noexcept {
    if (kernel.value_of_low_values != nullptr)
      return kernel.value_of_low_values(at, groups * horner_digits, red);
    return fold_by(at, groups, check ? remtools::find_negative : nullptr, kernel.value_blocks,
                   kernel.parse_values);
  }

  std::uint64_t values(const char* at, std::size_t groups) const noexcept {
    return *fold_values_at(at, groups, false);
  }

  // Whole blocks by `blocks` where there are chains, the groups after them by `parse`; `find`,
  // where not null, gives the first byte the kernels do not take.
  std::optional<std::uint64_t> fold_by(const char* at, std::size_t groups,
                                       std::size_t (*find)(const char*, std::size_t) noexcept,
                                       fold_blocks blocks, parse_groups parse) const noexcept {
    std::uint64_t r = 0;
    if (blocks != nullptr && groups >= horner_steps_per_block) {
      const std::size_t n = groups / horner_steps_per_block;
      std::int32_t c[simd_chains];
      if (!blocks(at, n, by_chains.step, c) && find != nullptr) return std::nullopt;
      r = by_chains.combine(c);
      at += n * block_digits;
      groups -= n * horner_steps_per_block;
      if (groups == 0) return r;
      r = red.multiply(r, red.pow10(groups * horner_digits));
    }
    if (find != nullptr && find(at, groups * horner_digits) != groups * horner_digits)
      return std::nullopt;
    return red.reduce(r + fold_digit_groups(at, groups, red, parse));
  }

  const char* p;
  reducer red;
  kernels kernel;
  chain_folder by_chains;
  byte_walker walk;
  lane_walker lanes;
};

// fold_bytes over the n bytes at p, each of value 0 ... 79 (codes '0' ... 127), from r >= 0: the
// remainder stays non-negative, so the fold is the modular one, by the kernels (in parts over the
// workers where `in_parts`, else on this thread), and the plain loop for the last n % 16 bytes.
std::int32_t fold_stretch(const char* p, std::size_t n, std::int32_t b, std::int32_t r,
                          const group_folder& fold, bool in_parts) noexcept {
  const reducer& red = fold.red;
  const std::size_t groups = n / horner_digits;
  auto values = [&](std::size_t from, std::size_t to) noexcept {
    return remtools::values_in_windows<value_window_bytes>(p + from * horner_digits, to - from,
                                                           horner_digits, red, fold);
  };
  const std::uint64_t v =
      in_parts ? remtools::reduce_in_parts(groups, horner_digits, red, values) : values(0, groups);
  const std::uint64_t x = red.reduce(
      red.multiply(static_cast<std::uint64_t>(r), red.pow10(groups * horner_digits)) + v);
  return fold_bytes({p + groups * horner_digits, n - groups * horner_digits}, b,
                    static_cast<std::int32_t>(x));
}

// While r < 0, write r = q - m with q = r + m in (0, m). A digit v keeps 10 r + v negative, and
// the truncated remainder then gives r' = q' - m with q' = (10 q + v) mod m, unless q' is 0,
// where r' = 0: the digits fold q modularly until it reaches 0. For m > 10^7, if q reaches 0
// after the j-th digit of a group of eight, j <= 8, it ends the group equal to the value of the
// 8 - j digits after, below 10^7 < m: only a group that ends with q below 10^7 needs the plain
// loop. Folds groups of eight digits from i on in this way while r < 0, and returns where it
// stopped: at a byte other than a digit, before the last 8 bytes, or after a group that went
// through the plain loop. `step` is 10^8 mod m.
std::size_t fold_negative_digits(std::span<const char> a, std::size_t i, std::int32_t b,
                                 std::int32_t& r, const reducer& red, std::uint64_t step) noexcept {
  constexpr std::uint64_t below_group_ends = 10000000;
  const std::int64_t m = red.modulus();
  auto q = static_cast<std::uint64_t>(r + m);
  for (; i + 8 <= a.size(); i += 8) {
    const std::uint64_t w = remtools::load_eight_bytes(a.data() + i);
    if (!remtools::is_made_of_eight_digits(w)) break;
    const std::uint64_t next = red.reduce(q * step + remtools::parse_eight_digits_unrolled(w));
    if (next < below_group_ends) {
      r = fold_bytes(a.subspan(i, 8), b,
                     static_cast<std::int32_t>(static_cast<std::int64_t>(q) - m));
      return i + 8;
    }
    q = next;
  }
  r = static_cast<std::int32_t>(static_cast<std::int64_t>(q) - m);
  return i;
}

// Whether the runs between the bytes of negative value of the n bytes at p are shorter than
// least_stretch_bytes on average, so that fold_from walks them all, from either sign alike.
bool dense_negative(const char* p, std::size_t n) noexcept {
  return remtools::count_negative_values_in_words(p, n) * least_stretch_bytes >= n;
}

// The bytes that dense_negative looks at before a window of lane_walker, or a chunk of
// walk_both, goes by it.
constexpr std::size_t dense_look_bytes = 4096;

// fold_bytes(a.subspan(i), b, r). Only a byte of negative value can turn the remainder
// negative: while it is non-negative, the stretches between such bytes go through
// fold_stretch unless shorter than least_stretch, and the bytes from each such byte on, with a
// short stretch before it, through byte_walker until the remainder is non-negative again, or for
// a modulus above 10^7 through fold_negative_digits over its digits. Only where `in_parts` do the
// stretches go over the workers: a task of theirs passes false.
std::int32_t fold_from(std::span<const char> a, std::size_t i, std::int32_t b, std::int32_t r,
                       const group_folder& fold, bool in_parts = true) noexcept {
  const char* p = a.data();
  const std::size_t n = a.size();
  const bool large = fold.red.modulus() > 10000000;
  const std::uint64_t step = fold.red.pow10(8);
  std::size_t looked_to = i;  // bytes before which a look found them not dense_negative
  while (i < n) {
    if (r >= 0) {
      // A short stretch goes with the bytes after it.
      const std::size_t j = i + remtools::find_negative(p + i, n - i);
      if (j - i >= least_stretch_bytes) {
        r = fold_stretch(p + i, j - i, b, r, fold, in_parts);
        i = j;
        if (i == n) break;
      }
    } else if (large) {
      const std::size_t from = i;
      i = fold_negative_digits(a, i, b, r, fold.red, step);
      if (i != from) continue;
    }
    if (fold.lanes.usable() && n - i >= lane_walker::least_bytes && i >= looked_to) {
      if (dense_negative(p + i, dense_look_bytes)) {
        // The next window's lines asked for where a whole one follows this one.
        const char* const ahead = next_in_place(p + i, p + i, p + n, lane_walker::most_bytes);
        i += fold.lanes.walk(p + i, n - i, r, nullptr, ahead);
        continue;
      }
      looked_to = i + dense_look_bytes;
    }
    const std::size_t c = std::min(settle_bytes, n - i);
    r = fold.walk(a.subspan(i, c), r);
    i += c;
  }
  return r;
}

// Bytes [from, to) of the number, of the value mod m `value` as a number of their own; or, where
// `walked`, bytes that must go through fold_from in order, `spaced` where one of them is
// whitespace (told where the bytes' whitespace is refused).
struct stretch {
  std::size_t from;
  std::size_t to;
  std::uint64_t value;
  bool walked;
  bool spaced = false;
};

inline constexpr std::size_t most_stretches = 3 * remtools::most_parts + 1;

// How the fold of a stretch entered with r = q - m < 0 ends: with r negative throughout and q
// its last value, or at the first byte `at` where it must go on in order, with the exact
// remainder r there: at the start of a word that is not eight digits, after a word that took
// r to 0 or more, or at the stretch's end when its last bytes, fewer than eight, did.
struct stretch_end {
  bool settled = false;
  std::size_t at = 0;
  std::int32_t r = 0;
  std::uint64_t q = 0;
};

constexpr std::uint64_t ten_to(unsigned e) noexcept {
  std::uint64_t x = 1;
  while (e-- != 0)
    x *= 10;
  return x;
}

// Looks for the place where a fold entered with a negative remainder reaches 0, steps of G
// digits at a time: with q = r + m, each step folds q modularly, and one that reaches 0 within
// it ends it below 10^(G-1) (see fold_negative_digits), so only words where some step ends there
// go through the plain loop, or for G = 8 a look at its last digits first (settles). G is picked
// so that a word rarely does (fold_stretches); for G = 1 it means q = 0 exactly. The words go as
// `sub_windows` stretches of `sub_window_bytes` bytes folded side by side, each from the q at
// its start that the kernels' values of the stretches before it give, so that the steps'
// latencies overlap.
template <unsigned G>
class zero_search {
 public:
  static constexpr std::size_t sub_windows = 8;
  static constexpr std::size_t sub_window_bytes = 8192;  // a multiple of 8 and of 16
  static constexpr std::size_t window_bytes = sub_windows * sub_window_bytes;
  // The same for the chains of search_words, where the kernel has them.
  static constexpr std::size_t lane_window_bytes = search_lanes * lane_stride_bytes;

  zero_search(const group_folder& f, std::int32_t b) noexcept
      : fold_(f),
        red_(f.red),
        b_(b),
        m_(f.red.modulus()),
        step_(f.red.pow10(G)),
        sub_step_(f.red.pow10(sub_window_bytes)),
        lane_step_(f.red.pow10(lane_stride_bytes)),
        by_lanes_(G == 8 && f.kernel.lanes != nullptr && f.kernel.search != nullptr &&
                  f.red.modulus() >= least_searched_modulus) {
    const auto m = static_cast<double>(m_);
    const auto base = static_cast<double>(step_);
    lanes_ = {m, base, base / m};
  }

  // The fold of the n bytes at p from q in (0, m). `cancelled()` is asked between windows: once
  // true, what this returns is not used. Each window is read where file_mapping::bytes_at has
  // it, so that a file taken copied has none of its pages mapped for the search; a lane window
  // is copied on its own, as it does not divide a copy.
  template <class Cancelled>
  stretch_end run(const char* p, std::size_t n, std::uint64_t q,
                  const Cancelled& cancelled) const noexcept {
    using remtools::file_mapping;
    static_assert(lane_window_bytes <= file_mapping::copy_window);
    static_assert(file_mapping::copy_window % window_bytes == 0);
    const char* const end = p + n;
    stretch_end e;
    std::size_t i = 0;
    lane_scratch* const lanes =
        by_lanes_ && n >= lane_window_bytes ? lane_scratch_for(red_) : nullptr;
    for (; lanes != nullptr && n - i >= lane_window_bytes; i += lane_window_bytes) {
      if (cancelled()) return e;
      const char* const w =
          file_mapping::bytes_at(p + i, lane_window_bytes, p + i + lane_window_bytes);
      // Where the window is read in place and the next one follows it here, the next one's
      // lines are asked for while this one is searched; a copied one is in the cache.
      const char* const ahead = next_in_place(w, p + i, end, lane_window_bytes);
      if (interleaved_by_lanes(w, ahead, *lanes, q, e)) {
        e.at += i;
        return e;
      }
    }
    for (; n - i >= window_bytes; i += window_bytes) {
      if (cancelled()) return e;
      if (interleaved(file_mapping::bytes_at(p + i, window_bytes, end), q, e)) {
        e.at += i;
        return e;
      }
    }
    // Fewer than window_bytes.
    const char* const rest = file_mapping::bytes_at(p + i, n - i, end);
    const std::size_t words = (n - i) / 8 * 8;
    if (chain(rest, words, q, e)) {
      e.at += i;
      return e;
    }
    if (words < n - i) {
      // The plain loop, which also tells where a byte of value 10 or more takes r to 0 or more.
      const std::int32_t r = fold_bytes({rest + words, n - i - words}, b_, negative(q));
      if (r >= 0) return {true, n, r, q};
      q = static_cast<std::uint64_t>(std::int64_t{r} + m_);
    }
    e.q = q;
    return e;
  }

 private:
  std::int32_t negative(std::uint64_t q) const noexcept {
    return static_cast<std::int32_t>(static_cast<std::int64_t>(q) - m_);
  }

  // The word w's steps from q into `next`; true when some step ends below 10^(G-1) or w is
  // not eight digits. q * (10^G mod m) + piece < 2^62 + 10^8 never wraps.
  bool steps(std::uint64_t w, std::uint64_t& next) const noexcept {
    constexpr std::uint64_t low = ten_to(G - 1);
    if (!remtools::is_made_of_eight_digits(w)) return true;
    const std::uint64_t d = remtools::parse_eight_digits_unrolled(w);
    bool below = false;
    for (unsigned j = 0; j < 8 / G; ++j) {
      next = red_.reduce(next * step_ + piece(d, j));
      below |= next < low;
    }
    return below;
  }

  // After steps() told of the word w at x, from q: true where the fold goes on in order, at
  // `at` (0 or 8 bytes past x) with r; otherwise q is the word's end.
  bool settles(const char* x, std::uint64_t w, std::uint64_t& q, std::size_t& at,
               std::int32_t& r) const noexcept {
    if (!remtools::is_made_of_eight_digits(w)) {
      at = 0;
      r = negative(q);
      return true;
    }
    if constexpr (G == 8) {
      // A fold that reached 0 after digit j ends the word at the value of the 8 - j digits after.
      const std::uint64_t d = remtools::parse_eight_digits_unrolled(w);
      const std::uint64_t next = red_.reduce(q * step_ + d);
      bool zero_fits = false;
      for (unsigned k = 0; k < 8; ++k)
        zero_fits |= next == d % ten_to(k);
      if (!zero_fits) {
        q = next;
        return false;
      }
    }
    const std::int32_t s = fold_bytes({x, 8}, b_, negative(q));
    if (s >= 0) {
      at = 8;
      r = s;
      return true;
    }
    q = static_cast<std::uint64_t>(std::int64_t{s} + m_);
    return false;
  }

  // The `n` bytes at p, a multiple of 8, by one chain from q; true at a settle point, in `e`.
  bool chain(const char* p, std::size_t n, std::uint64_t& q, stretch_end& e) const noexcept {
    for (std::size_t i = 0; i < n; i += 8) {
      const std::uint64_t w = remtools::load_eight_bytes(p + i);
      std::uint64_t next = q;
      if (steps(w, next)) {
        next = q;
        std::size_t at = 0;
        if (settles(p + i, w, next, at, e.r)) {
          e.settled = true;
          e.at = i + at;
          e.q = q;
          return true;
        }
      }
      q = next;
    }
    return false;
  }

  // A window at p from q, by `sub_windows` chains; true at a settle point, in `e`. A window that is
  // not all digits goes by one chain. The chains' values stay below 2m, as reduce_lazy leaves
  // them, so that a step's latency is a multiply and a reduction: q < 2^32 makes
  // q * (10^G mod m) + piece < 2^63 + 10^8. Such a value v is q' or q' + m, and q' < 10^(G-1)
  // when v or v - m is.
  bool interleaved(const char* p, std::uint64_t& q, stretch_end& e) const noexcept {
    constexpr std::uint64_t low = ten_to(G - 1);
    std::uint64_t qs[sub_windows];
    qs[0] = q;
    for (std::size_t c = 0; c + 1 < sub_windows; ++c) {
      const std::optional<std::uint64_t> v =
          fold_.fold_at(p + c * sub_window_bytes, sub_window_bytes / horner_digits, true);
      if (!v) return chain(p, window_bytes, q, e);
      qs[c + 1] = red_.reduce(red_.multiply(qs[c], sub_step_) + *v);
    }
    const char* last = p + (sub_windows - 1) * sub_window_bytes;
    if (remtools::find_nondigit(last, sub_window_bytes) != sub_window_bytes)
      return chain(p, window_bytes, q, e);
    const auto m = static_cast<std::uint64_t>(m_);
    std::size_t live = sub_windows;  // the chains before the first settle point found
    for (std::size_t i = 0; i < sub_window_bytes; i += 8) {
      std::uint64_t next[sub_windows];
      unsigned below = 0;  // bit c for chain c
      for (std::size_t c = 0; c < sub_windows; ++c) {
        const std::uint64_t d = remtools::parse_eight_digits_unrolled(
            remtools::load_eight_bytes(p + c * sub_window_bytes + i));
        std::uint64_t x = qs[c];
        for (unsigned j = 0; j < 8 / G; ++j) {
          x = red_.reduce_lazy(x * step_ + piece(d, j));
          below |= static_cast<unsigned>(x < low || x - m < low) << c;
        }
        next[c] = x;
      }
      if (below) [[unlikely]] {
        for (std::size_t c = 0; c < live; ++c) {
          if ((below >> c & 1) == 0) continue;
          const char* x = p + c * sub_window_bytes + i;
          std::uint64_t before = red_.reduce(qs[c]);
          std::size_t at = 0;
          std::int32_t r = 0;
          if (settles(x, remtools::load_eight_bytes(x), before, at, r)) {
            live = c;
            e = {true, c * sub_window_bytes + i + at, r, red_.reduce(qs[c])};
          }
        }
      }
      std::copy(next, next + sub_windows, qs);
    }
    q = red_.reduce(qs[sub_windows - 1]);
    return live != sub_windows;
  }

  // The same by the kernel's search_words: a window as search_lanes stretches, each a chain of
  // the kernel, whose values are congruent to q and within m of 0. The kernel's parse_lanes
  // takes the words of all of them into `s` once, with the sums that give each stretch's value
  // and so each chain's start, and the chains step over the words parsed. `ahead`, where not
  // null, is the next window, its lines asked for during the steps: parse_lanes reads four
  // stretches at a time, which memory gives more slowly than one read in order (with the values
  // kept from the first pass instead, the 32 chains reading the window from memory themselves,
  // 10^9 digits took 1.3 to 1.5 times as long on 2 and 3 CPUs).
  bool interleaved_by_lanes(const char* p, const char* ahead, lane_scratch& s, std::uint64_t& q,
                            stretch_end& e) const noexcept {
    double sums[2 * search_lanes];
    if (!parse_window(p, s, sums)) return chain(p, lane_window_bytes, q, e);
    return step_window(p, ahead, s, sums, q, e);
  }

 public:
  // Whether the search goes by the kernel's lanes, so that the windows below serve.
  bool by_lanes() const noexcept { return by_lanes_; }

  // The first part of interleaved_by_lanes over the window at p: its words into `s`, the sums
  // of its stretches into sums[0 ... 2 search_lanes); false where some byte is not a digit.
  bool parse_window(const char* p, lane_scratch& s, double* sums) const noexcept {
    return fold_.kernel.lanes(p, lane_stride_bytes, lane_words, s.hi.data(), s.lo.data(),
                              reinterpret_cast<double*>(s.words.get()), sums);
  }

  // The value mod m of a window that parse_window took, as a number of its own.
  std::uint64_t window_value(const double* sums) const noexcept {
    std::uint64_t v = 0;
    for (std::size_t c = 0; c < search_lanes; ++c)
      v = red_.reduce(red_.multiply(v, lane_step_) +
                      value_of_sums(sums[c], sums[search_lanes + c], red_));
    return v;
  }

  // The rest of interleaved_by_lanes, over the window that parse_window took into `s` last.
  bool step_window(const char* p, const char* ahead, lane_scratch& s, const double* sums,
                   std::uint64_t& q, stretch_end& e) const noexcept {
    constexpr std::size_t stride = lane_stride_bytes;
    constexpr std::size_t words = lane_words;
    const double* const w = reinterpret_cast<const double*>(s.words.get());
    double a[search_lanes];
    double before[search_lanes];
    std::uint64_t start = q;
    a[0] = static_cast<double>(start);
    for (std::size_t c = 0; c + 1 < search_lanes; ++c) {
      const std::uint64_t v = value_of_sums(sums[c], sums[search_lanes + c], red_);
      start = red_.reduce(red_.multiply(start, lane_step_) + v);
      a[c + 1] = static_cast<double>(start);
    }
    std::size_t live = search_lanes;  // the chains before the first settle point found
    for (std::size_t i = 0; i < words; ++i) {
      std::uint32_t low = 0;
      i = fold_.kernel.search(w, i, words, lanes_, ahead, a, before, low);
      if (i == words) break;
      // The chains whose word may have taken the fold to 0, in order, up to the first that did.
      for (; low != 0; low &= low - 1) {
        const auto c = static_cast<std::size_t>(remtools::count_trailing_zeros(low));
        if (c >= live) break;
        const char* x = p + c * stride + 8 * i;
        std::uint64_t from = chain_residue(before[c], m_);
        std::size_t at = 0;
        std::int32_t r = 0;
        if (settles(x, remtools::load_eight_bytes(x), from, at, r)) {
          live = c;
          e = {true, c * stride + 8 * i + at, r, 0};
        }
      }
    }
    q = chain_residue(a[search_lanes - 1], m_);
    return live != search_lanes;
  }

  // The fold of a window from q in order, one chain; it settles at the first word that is not
  // eight digits at the latest.
  bool chain_window(const char* p, std::uint64_t& q, stretch_end& e) const noexcept {
    return chain(p, lane_window_bytes, q, e);
  }

 private:
  // Piece j of the G-digit pieces of the eight digits d, the first most significant.
  static constexpr std::uint64_t piece(std::uint64_t d, unsigned j) noexcept {
    if constexpr (G == 8) {
      (void)j;
      return d;
    } else {
      return d / ten_to(8 - G * (j + 1)) % ten_to(G);
    }
  }

  const group_folder& fold_;
  const reducer& red_;
  std::int32_t b_;
  std::int64_t m_;
  std::uint64_t step_;       // 10^G mod m
  std::uint64_t sub_step_;   // 10^sub_window mod m
  std::uint64_t lane_step_;  // 10^lane_stride mod m
  bool by_lanes_;
  chain_step lanes_{};
};

// Bytes a fold entered with a negative remainder goes through on this thread before the
// stretches go over the workers: for a small modulus, or a small q, 0 comes soon.
constexpr std::size_t first_look_bytes = 4096;

// fold_bytes over the stretches s[0 ... n), none walked, in order from r at s[0].from. Where r
// is non-negative, a stretch joins modularly. From an r < 0 the values give the q = r + m at
// each stretch's start, as long as r stays negative; zero_search then looks through all of them
// at once, over the workers, and the fold goes on in order from the first settle point, the
// stretches after it joined in the same way.
template <unsigned G>
std::int32_t fold_negative_stretches(std::span<const char> a, const stretch* s, std::size_t n,
                                     std::int32_t b, std::int32_t r,
                                     const group_folder& fold) noexcept {
  const reducer& red = fold.red;
  const std::int64_t m = red.modulus();
  const zero_search<G> search(fold, b);
  std::array<std::uint64_t, most_stretches + 1> q;
  std::array<stretch_end, most_stretches> ends;
  std::size_t k = 0;
  while (k < n) {
    if (r >= 0) {
      r = static_cast<std::int32_t>(
          red.reduce(red.multiply(static_cast<std::uint64_t>(r), red.pow10(s[k].to - s[k].from)) +
                     s[k].value));
      ++k;
      continue;
    }
    q[k] = static_cast<std::uint64_t>(r + m);
    for (std::size_t j = k; j < n; ++j)
      q[j + 1] = red.reduce(red.multiply(q[j], red.pow10(s[j].to - s[j].from)) + s[j].value);
    // The first bytes on this thread; the stretch's end q stays as its value gives it.
    const std::size_t look = std::min(first_look_bytes, s[k].to - s[k].from);
    const auto never = [] { return false; };
    stretch_end first = search.run(a.data() + s[k].from, look, q[k], never);
    if (first.settled) {
      r = fold_from(a.first(s[k].to), s[k].from + first.at, b, first.r, fold);
      ++k;
      continue;
    }
    const std::uint64_t after_look = first.q;
    std::atomic<std::size_t> first_settled{n};
    auto check = [&](std::size_t t) noexcept {
      const std::size_t j = k + t;
      const auto cancelled = [&] { return first_settled.load(std::memory_order_relaxed) < j; };
      if (cancelled()) return;
      const std::size_t from = s[j].from + (t == 0 ? look : 0);
      stretch_end e =
          search.run(a.data() + from, s[j].to - from, t == 0 ? after_look : q[j], cancelled);
      if (!e.settled) return;
      e.at += from - s[j].from;
      ends[j] = e;
      // Only for the stretches after it to stop early: which settles first is found below.
      std::size_t seen = first_settled.load(std::memory_order_relaxed);
      while (j < seen && !first_settled.compare_exchange_weak(seen, j, std::memory_order_relaxed)) {
      }
    };
    for (std::size_t j = k; j < n; ++j)
      ends[j].settled = false;
    remtools::run_parallel(n - k, check);
    std::size_t j = k;
    while (j < n && !ends[j].settled)
      ++j;
    if (j == n) return static_cast<std::int32_t>(static_cast<std::int64_t>(q[n]) - m);
    r = fold_from(a.first(s[j].to), s[j].from + ends[j].at, b, ends[j].r, fold);
    k = j + 1;
  }
  return r;
}

// fold_negative_stretches with the G for this modulus: 8 where 10^7 <= m / 8, as a word's end
// below 10^7 costs little more than a look at its last digits (settles), else the largest of 4,
// 2 and 1 for which 10^(G-1) <= m / 64, such a word going through the plain loop.
std::int32_t fold_stretches(std::span<const char> a, const stretch* s, std::size_t n,
                            std::int32_t b, std::int32_t r, const group_folder& fold) noexcept {
  const std::uint64_t m = fold.red.modulus();
  if (m / 8 >= ten_to(7)) return fold_negative_stretches<8>(a, s, n, b, r, fold);
  if (m / 64 >= ten_to(3)) return fold_negative_stretches<4>(a, s, n, b, r, fold);
  if (m / 64 >= ten_to(1)) return fold_negative_stretches<2>(a, s, n, b, r, fold);
  return fold_negative_stretches<1>(a, s, n, b, r, fold);
}

// The search of zero_search from r < 0 over the n bytes at p, with the G that fold_stretches
// picks for this modulus.
template <unsigned G>
stretch_end search_zero(const char* p, std::size_t n, std::int32_t b, std::int32_t r,
                        const group_folder& fold) noexcept {
  const zero_search<G> search(fold, b);
  const auto never = [] { return false; };
  return search.run(p, n, static_cast<std::uint64_t>(std::int64_t{r} + fold.red.modulus()), never);
}

stretch_end search_zero_by_modulus(const char* p, std::size_t n, std::int32_t b, std::int32_t r,
                                   const group_folder& fold) noexcept {
  const std::uint64_t m = fold.red.modulus();
  if (m / 8 >= ten_to(7)) return search_zero<8>(p, n, b, r, fold);
  if (m / 64 >= ten_to(3)) return search_zero<4>(p, n, b, r, fold);
  if (m / 64 >= ten_to(1)) return search_zero<2>(p, n, b, r, fold);
  return search_zero<1>(p, n, b, r, fold);
}

// The residues at the starts of the windows that workers take in turns, in order (search_in_turns,
// walk_in_turns): each as (k + 1) 2^32 + q, for the window k it starts; no q is 2^32 - 1, which
// tells that the turns end at the window before. Window k's start is handed on only by the worker
// of window k - 1 once it took its own, so that a slot is never written again before it is
// read: two slots would do.
class turn_starts {
 public:
  static constexpr std::uint64_t none = 0xffffffff;
  // The most windows that the tags tell apart.
  static constexpr std::size_t most_windows = (std::uint64_t{1} << 32) - 2;

  turn_starts() noexcept {
    for (auto& x : slot_)
      x.store(0, std::memory_order_relaxed);
  }

  // Window k's start q, once handed on; false where the turns end before it, or where
  // give_up() is true meanwhile (a window before it ended them, or a part of the guarded read
  // was ended early, whose worker may be the one that would have handed it on).
  template <class GiveUp>
  bool wait(std::size_t k, std::uint64_t& q, const GiveUp& give_up) const noexcept {
    const std::atomic<std::uint64_t>& slot = slot_[k % slots];
    std::uint64_t x = slot.load(std::memory_order_acquire);
    while (x >> 32 != k + 1) {
      if (give_up() || remtools::file_mapping::part_ended()) return false;
      std::this_thread::yield();
      x = slot.load(std::memory_order_acquire);
    }
    q = x & none;
    return q != none;
  }

  // Hands window k's start on: q, or none.
  void hand_on(std::size_t k, std::uint64_t q) noexcept {
    slot_[k % slots].store((std::uint64_t{k} + 1) << 32 | q, std::memory_order_release);
  }

  // Window k's start where it was handed on and is not written over: once the turns are done,
  // the last one's.
  bool handed_on(std::size_t k, std::uint64_t& q) const noexcept {
    const std::uint64_t x = slot_[k % slots].load(std::memory_order_acquire);
    q = x & none;
    return x >> 32 == k + 1 && q != none;
  }

 private:
  static constexpr std::size_t slots = 64;
  std::array<std::atomic<std::uint64_t>, slots> slot_;
};

// The first of the windows that the workers end the turns at, in order: each worker's own,
// `windows` where none.
struct turn_ends {
  explicit turn_ends(std::size_t w) noexcept : windows(w), first(w) { at.fill(w); }

  // Whether a window before k ended the turns.
  bool before(std::size_t k) const noexcept { return first.load(std::memory_order_relaxed) < k; }

  // Worker t ends the turns at window k.
  void end(std::size_t t, std::size_t k) noexcept {
    at[t] = k;
    std::size_t seen = first.load(std::memory_order_relaxed);
    while (k < seen && !first.compare_exchange_weak(seen, k, std::memory_order_relaxed)) {
    }
  }

  // Once the turns are done: the worker that ended them first in order, or most_parts.
  std::size_t first_worker() const noexcept {
    std::size_t f = remtools::most_parts;
    for (std::size_t t = 0; t < remtools::most_parts; ++t) {
      if (at[t] < windows && (f == remtools::most_parts || at[t] < at[f])) f = t;
    }
    return f;
  }

  std::size_t windows;
  std::atomic<std::size_t> first;
  std::array<std::size_t, remtools::most_parts> at;
};

// Runs take(t, k, w, ahead, s) for windows of `bytes` bytes at p in turns, `windows` of them:
// each worker t, one for each of at most most_parts, with its lanes' memory s, takes the next
// window k in order while no window before it ended the turns (`ends`), read where
// file_mapping::bytes_at has it (w); `ahead` is the worker's next window, most likely, where
// read in place, else null. take returns false where the worker stops. False where no worker
// had the lanes' memory.
template <class Take>
bool run_turns(const char* p, std::size_t bytes, std::size_t windows, const reducer& red,
               const turn_ends& ends, const Take& take) noexcept {
  using remtools::file_mapping;
  const std::size_t tasks =
      std::min<std::size_t>({remtools::worker_count(), windows, remtools::most_parts});
  std::atomic<std::size_t> next{0};
  auto task = [&](std::size_t t) noexcept {
    lane_scratch* const s = lane_scratch_for(red);
    if (s == nullptr) return;
    for (;;) {
      const std::size_t k = next.fetch_add(1, std::memory_order_relaxed);
      if (k >= windows || ends.before(k)) return;
      const char* const at = p + k * bytes;
      const char* const w = file_mapping::bytes_at(at, bytes, at + bytes);
      const std::size_t later = k + tasks;
      const char* const ahead = w == at && later < windows ? p + later * bytes : nullptr;
      if (!take(t, k, w, ahead, *s)) return;
    }
  };
  remtools::run_parallel(tasks, task);
  return next.load(std::memory_order_relaxed) != 0;
}

// The search of zero_search<8> from q in (0, m) over `windows` whole windows of its lanes at p,
// the windows taken by the workers in turns, so that no pass for the values of the parts goes
// before it. A worker parses the window it takes on its own (parse_window), which gives the
// window's value as a number of its own; the q at the next window's start is then the one at
// this window's start times 10^window_bytes plus that value, which it hands on before its steps
// (turn_starts). So a window waits only for the parses of the windows before it, never for
// their steps, and the handing on follows the parses closely. The windows are taken in order,
// each whole by one worker: one that is not only digits goes by chain_window, from the q at its
// start, and settles there at the latest. The first window in order to settle ends the search:
// its settle point (`at` from p), or with none e.q the residue after all the windows. Nothing
// where no worker had the lanes' memory.
std::optional<stretch_end> search_in_turns(const char* p, std::size_t windows, std::uint64_t q,
                                           const zero_search<8>& search,
                                           const reducer& red) noexcept {
  using remtools::file_mapping;
  constexpr std::size_t bytes = zero_search<8>::lane_window_bytes;
  static_assert(bytes <= file_mapping::copy_window);
  if (windows > turn_starts::most_windows) return std::nullopt;
  turn_starts starts;
  const std::uint64_t step = red.pow10(bytes);
  turn_ends settled(windows);
  std::array<stretch_end, remtools::most_parts> ends;
  const auto take = [&](std::size_t t, std::size_t k, const char* w, const char* ahead,
                        lane_scratch& s) noexcept {
    double sums[2 * search_lanes];
    const bool digits = search.parse_window(w, s, sums);
    std::uint64_t from = q;
    if (k != 0 && !starts.wait(k, from, [&] { return settled.before(k); })) return false;
    starts.hand_on(k + 1, digits ? red.reduce(red.multiply(from, step) + search.window_value(sums))
                                 : turn_starts::none);
    stretch_end e;
    const bool found =
        digits ? search.step_window(w, ahead, s, sums, from, e) : search.chain_window(w, from, e);
    if (!found) return true;
    e.at += k * bytes;
    ends[t] = e;
    settled.end(t, k);
    return false;
  };
  if (!run_turns(p, bytes, windows, red, settled, take)) return std::nullopt;
  const std::size_t first = settled.first_worker();
  if (first != remtools::most_parts) return ends[first];
  stretch_end e;
  if (!starts.handed_on(windows, e.q)) e.q = q;  // only where the read failed
  return e;
}

// How walk_in_turns ended: at window `stop` (`windows` where it walked them all), with the
// residue q at its start and, for each sign at the turns' start, the sign there; or with
// whitespace among the bytes, where it is refused.
struct turned_walk {
  std::size_t stop = 0;
  std::uint64_t q = 0;
  std::array<unsigned, 2> s = {0, 1};
  bool spaced = false;
};

// lane_walker::walk over the windows of its longest stretches at p, `windows` of them, from the
// residue q, the windows taken in turns by the workers as search_in_turns takes its own: each
// worker parses its window, hands the next one's residue on from the window's value, then walks
// it from its own, which gives the window's map of signs; the maps, kept for each window, are
// composed in order once all are done. The turns end at the first window whose first bytes are
// not dense_negative, which the parts take on, or at one with whitespace among its bytes where
// `spaces_refused`. Nothing where no worker had the lanes' memory, or no memory for the maps.
std::optional<turned_walk> walk_in_turns(const char* p, std::size_t windows, std::uint64_t q,
                                         const lane_walker& walker, const reducer& red,
                                         bool spaces_refused) noexcept {
  using remtools::file_mapping;
  constexpr std::size_t bytes = lane_walker::most_bytes;
  constexpr std::size_t stride = lane_walker::longest_stride;
  static_assert(bytes <= file_mapping::copy_window);
  if (windows > turn_starts::most_windows) return std::nullopt;
  // Each window's map: bit j its sign at the end from sign j at its start.
  const std::unique_ptr<std::uint8_t[]> maps(new (std::nothrow) std::uint8_t[windows]);
  if (!maps) return std::nullopt;
  turn_starts starts;
  const std::uint64_t step = red.pow10(bytes);
  std::atomic<bool> spaced{false};
  turn_ends stopped(windows);
  std::array<std::uint64_t, remtools::most_parts> stop_q;
  const auto take = [&](std::size_t t, std::size_t k, const char* w, const char* ahead,
                        lane_scratch& s) noexcept {
    const bool dense = dense_negative(w, dense_look_bytes);
    std::int64_t sums[search_lanes];
    const bool low_codes = dense && walker.parse_window(w, stride, s, sums);
    const bool refused =
        dense && spaces_refused && low_codes && remtools::find_space(w, bytes) != bytes;
    std::uint64_t from = q;
    if (k != 0 && !starts.wait(k, from, [&] { return stopped.before(k); })) return false;
    if (!dense || refused) {
      starts.hand_on(k + 1, turn_starts::none);
      if (refused) spaced.store(true, std::memory_order_relaxed);
      stop_q[t] = from;
      stopped.end(t, k);
      return false;
    }
    starts.hand_on(k + 1, red.reduce(red.multiply(from, step) + walker.longest_value(sums)));
    std::array<unsigned, 2> map = {0, 1};
    walker.walk_parsed(w, stride, s, sums, from, map, ahead);
    maps[k] = static_cast<std::uint8_t>(map[0] | map[1] << 1);
    return true;
  };
  if (!run_turns(p, bytes, windows, red, stopped, take)) return std::nullopt;
  turned_walk out;
  out.spaced = spaced.load(std::memory_order_relaxed);
  const std::size_t first = stopped.first_worker();
  out.stop = first == remtools::most_parts ? windows : stopped.at[first];
  for (std::size_t k = 0; k < out.stop; ++k)
    out.s = {unsigned{maps[k]} >> out.s[0] & 1u, unsigned{maps[k]} >> out.s[1] & 1u};
  if (first != remtools::most_parts) {
    out.q = stop_q[first];
  } else if (!starts.handed_on(windows, out.q)) {
    out.q = q;  // only where the read failed
  }
  return out;
}

// The bytes that fold_rest_in_one_part walks at a time where they are dense_negative: as many as
// a window of lane_walker takes at the most.
constexpr std::size_t dense_walk_bytes = lane_walker::most_bytes;

// fold_rest where the bytes go in one part, on this thread, so that each is read once: the
// values up to the first window with a byte of negative value (values_of_part, first walk
// only), the bytes walked from there and on while they are dense_negative, and then from a
// negative remainder the search of its zero
// over the bytes after them, which reads them for the first time, until it settles; from a
// non-negative one, or where the search settled, the same again. The search settles at the
// first word that is not eight digits, so that no whitespace goes by unseen; the last bytes,
// fewer than 16, are walked. The pages are released at the end.
std::optional<std::int32_t> fold_rest_in_one_part(std::span<const char> a, std::size_t i,
                                                  std::int32_t b, std::int32_t r,
                                                  const group_folder& fold, bool spaces_refused,
                                                  const auto& digits, const auto& values,
                                                  const auto& value) noexcept {
  using remtools::part_values;
  const auto walk = [&](std::size_t from, std::size_t to) noexcept -> bool {
    if (spaces_refused && remtools::find_space(a.data() + from, to - from) != to - from)
      return false;
    r = fold_from(a.first(to), from, b, r, fold);
    return true;
  };
  const auto join = [&](std::size_t from, std::size_t to, std::uint64_t v) noexcept {
    if (from == to) return;
    const stretch s{from, to, v, false};
    r = fold_stretches(a, &s, 1, b, r, fold);
  };
  const std::size_t end = i + (a.size() - i) / horner_digits * horner_digits;
  bool refused = false;
  std::size_t at = i;
  while (at < end) {
    const std::size_t units = (end - at) / horner_digits;
    const part_values v =
        remtools::values_of_part(a.data() + at, 0, units, horner_digits, fold.red, digits, values,
                                 value, 0, settle_bytes, 0, nullptr, true);
    if (v.walk_from == part_values::none) {
      join(at, at + units * horner_digits, v.head);
      at += units * horner_digits;
      break;
    }
    join(at, at + v.walk_from, v.head);
    if (!walk(at + v.walk_from, at + v.walk_to)) {
      refused = true;
      break;
    }
    at += v.walk_to;
    // Bytes of negative value close together go on through the walk, whose values_of_part's
    // checks would each fail over every window; a window of the lanes is read where
    // file_mapping::bytes_at has it, and copied on its own. The plain walk reads the bytes in
    // place, so its look does too: a copy would be read for the look alone.
    static_assert(dense_walk_bytes <= remtools::file_mapping::copy_window);
    while (end - at >= dense_walk_bytes) {
      const char* const w = fold.lanes.usable()
                                ? remtools::file_mapping::bytes_at(a.data() + at, dense_walk_bytes,
                                                                   a.data() + at + dense_walk_bytes)
                                : a.data() + at;
      if (!dense_negative(w, dense_look_bytes)) break;
      if (!fold.lanes.usable()) {
        if (!walk(at, at + dense_walk_bytes)) {
          refused = true;
          break;
        }
        at += dense_walk_bytes;
        continue;
      }
      // A whole window of the lanes, which looks for whitespace as it takes the values.
      bool spaced = false;
      std::int32_t x = r;
      const char* const ahead = next_in_place(w, a.data() + at, a.data() + end, dense_walk_bytes);
      const std::size_t taken =
          fold.lanes.walk(w, dense_walk_bytes, x, spaces_refused ? &spaced : nullptr, ahead);
      if (spaced) {
        refused = true;
        break;
      }
      r = x;
      at += taken;
    }
    if (refused) break;
    if (r >= 0) continue;
    const std::size_t n = (end - at) / horner_digits * horner_digits;
    const stretch_end e = search_zero_by_modulus(a.data() + at, n, b, r, fold);
    if (!e.settled) {
      r = static_cast<std::int32_t>(static_cast<std::int64_t>(e.q) - fold.red.modulus());
      at += n;
      break;
    }
    r = e.r;
    at += e.at;
  }
  refused = refused || !walk(at, a.size());
  remtools::file_mapping::release(a.data() + i, a.size() - i);
  if (refused) return std::nullopt;
  return r;
}

// A walked stretch's bytes taken at once by walk_both.
constexpr std::size_t two_sign_chunk_bytes = dense_look_bytes;

// A walked stretch's ends from a non-negative and from a negative remainder at its start; the
// second only where `both`, else left for the join to walk where it needs it.
struct walk_ends {
  std::array<std::int32_t, 2> end;
  bool both;
};

// The ends of fold_from over a's bytes [from, to) from the two remainders of residue q in
// [0, m): from r = q, and from r = q - m (for q = 0, from 0 too), in that order, on this thread.
// Both walks go a chunk at a time; two congruent remainders in (-m, m) that differ are x >= 0 and
// x - m, and once they are equal they stay so. The walk from q stays the non-negative one until
// they meet: a byte v that turns x negative (v < -10 x <= 0) leaves x - m negative, and one that
// turns x - m non-negative (v >= 10 (m - x) > 0) leaves x so. A dense_negative chunk goes by
// byte_walker::both for m >= 2^20, one chain of residues for both walks, else through fold_from
// from each start. At the first other chunk the walk from a negative remainder, which folds its
// long runs of digits slower than the kernels fold them from a non-negative one, is left off.
walk_ends walk_both(std::span<const char> a, std::size_t from, std::size_t to, std::int32_t b,
                    std::uint64_t q, const group_folder& fold) noexcept {
  const auto m = static_cast<std::int64_t>(fold.red.modulus());
  const auto low = static_cast<std::int32_t>(q);
  const auto high = q == 0 ? low : static_cast<std::int32_t>(static_cast<std::int64_t>(q) - m);
  std::int32_t r[2] = {low, high};
  const std::span<const char> walked = a.first(to);
  for (std::size_t i = from; i < to;) {
    if (r[0] == r[1]) {
      r[0] = r[1] = fold_from(walked, i, b, r[0], fold, false);
      break;
    }
    const std::size_t n = std::min(two_sign_chunk_bytes, to - i);
    const auto left_off = [&]() noexcept -> walk_ends {
      return {{fold_from(walked, i, b, r[0], fold, false), 0}, false};
    };
    if (fold.lanes.usable() && to - i >= lane_walker::least_bytes) {
      // A window of the lanes, read where file_mapping::bytes_at has it, and copied on its own.
      const std::size_t k = std::min(lane_walker::most_bytes, to - i);
      const char* const w = remtools::file_mapping::bytes_at(a.data() + i, k, a.data() + i + k);
      if (!dense_negative(w, n)) return left_off();
      auto end = static_cast<std::uint64_t>(r[0]);
      std::array<unsigned, 2> s = {0, 1};
      const char* const ahead =
          next_in_place(w, a.data() + i, a.data() + to, lane_walker::most_bytes);
      i += fold.lanes.window(w, k, end, s, nullptr, ahead);
      r[0] = static_cast<std::int32_t>(static_cast<std::int64_t>(end) - (s[0] != 0 ? m : 0));
      r[1] = static_cast<std::int32_t>(static_cast<std::int64_t>(end) - (s[1] != 0 ? m : 0));
      continue;
    }
    if (!dense_negative(a.data() + i, n)) return left_off();
    if (fold.walk.sparse()) {
      const std::array<std::int32_t, 2> ends =
          fold.walk.both(a.subspan(i, n), static_cast<std::uint64_t>(r[0]));
      r[0] = ends[0];
      r[1] = ends[1];
    } else {
      const std::span<const char> chunk = a.first(i + n);
      r[0] = fold_from(chunk, i, b, r[0], fold, false);
      r[1] = fold_from(chunk, i, b, r[1], fold, false);
    }
    i += n;
  }
  return {{r[0], r[1]}, true};
}

// The least bytes in the walked stretches of all the parts that walk_both takes over the
// workers, from the residue at each stretch's start; fewer go in order on this thread. A quarter
// of the least part, so that tests that split small inputs reach it too.
std::size_t least_parallel_walk_bytes() noexcept {
  return remtools::least_part_bytes() / 4;
}

// The most workers for which the turns (search_in_turns, walk_in_turns) go first. Consecutive
// windows go to different workers, whose page faults in one 2 MiB stretch of a mapping wait on
// each other's: with 15 workers, on a file held in small pages, the search by turns took 1.6 to
// 1.8 times as long as the parts' values and then the search (side by side, 10^9 bytes), and on
// 2 to 8 it took 0.6 to 1.0 times.
constexpr unsigned most_turn_workers = 8;

// file_mapping::release over the n bytes at p, over the workers where they are many: page
// tables of a few MiB go faster on this thread than by waking them. The parts meet at 2 MiB
// boundaries, so that no page between them is left.
void release_in_parts(const char* p, std::size_t n) noexcept {
  constexpr std::size_t alone = std::size_t{64} << 20;
  if (n < alone) {
    remtools::file_mapping::release(p, n);
    return;
  }
  constexpr std::uintptr_t large_page = std::uintptr_t{2} << 20;
  const std::size_t parts = remtools::split_parts(n);
  const auto cut = [&](std::size_t j) noexcept -> const char* {
    if (j == 0) return p;
    if (j == parts) return p + n;
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(p + j * (n / parts));
    return p + (at / large_page * large_page - reinterpret_cast<std::uintptr_t>(p));
  };
  auto release = [&](std::size_t j) noexcept {
    remtools::file_mapping::release(cut(j), static_cast<std::size_t>(cut(j + 1) - cut(j)));
  };
  remtools::run_parallel(parts, release);
}

std::optional<std::int32_t> fold_rest(std::span<const char> a, std::size_t i, std::int32_t b,
                                      std::int32_t r, remtools::kernel k, bool spaces_refused,
                                      bool turns = true) noexcept;

// fold_rest(a, i, b, r, k, spaces_refused) where it goes by turns: nothing where that does not
// apply. The first 4096 bytes on this thread. Where bytes of negative value close together
// follow them, they are walked by turns over the windows of the lanes (walk_in_turns); where
// they leave the remainder negative (a '-' first), the search of its zero goes by turns
// (search_in_turns). Either goes first, with no values of the parts before it, and the parts
// take the rest, from where it ended. A function of its own, so that fold_rest's frame holds
// none of it.
[[gnu::noinline]] std::optional<std::optional<std::int32_t>> fold_rest_by_turns(
    std::span<const char> a, std::size_t i, std::int32_t b, std::int32_t r, remtools::kernel k,
    bool spaces_refused, const group_folder& fold) noexcept {
  const reducer& red = fold.red;
  const std::int64_t m = red.modulus();
  const std::size_t look = std::min(first_look_bytes, a.size() - i);
  const std::size_t from = i + look;
  const zero_search<8> search(fold, b);
  constexpr std::size_t walk_window = lane_walker::most_bytes;
  constexpr std::size_t search_window = zero_search<8>::lane_window_bytes;
  const std::size_t walk_windows = (a.size() - from) / walk_window;
  const std::size_t search_windows = (a.size() - from) / search_window;
  const bool walked =
      fold.lanes.usable() && walk_windows >= 2 && dense_negative(a.data() + from, dense_look_bytes);
  const bool searched = !walked && search.by_lanes() && search_windows >= 2;
  if ((walked || searched) &&
      (!spaces_refused || remtools::find_space(a.data() + i, look) == look)) {
    const std::int32_t x = fold_from(a.first(from), i, b, r, fold, false);
    const auto q = static_cast<std::uint64_t>(x < 0 ? x + m : x);
    if (walked) {
      const std::optional<turned_walk> w =
          walk_in_turns(a.data() + from, walk_windows, q, fold.lanes, red, spaces_refused);
      if (w) {
        const std::size_t to = from + w->stop * walk_window;
        release_in_parts(a.data() + from, to - from);
        if (w->spaced) return std::optional<std::int32_t>{};
        const unsigned negative = w->s[x < 0 ? 1u : 0u];
        return fold_rest(
            a, to, b,
            static_cast<std::int32_t>(static_cast<std::int64_t>(w->q) - (negative != 0 ? m : 0)), k,
            spaces_refused, false);
      }
    } else if (x < 0) {
      const std::optional<stretch_end> e =
          search_in_turns(a.data() + from, search_windows, q, search, red);
      if (e) {
        const std::size_t to = from + (e->settled ? e->at : search_windows * search_window);
        release_in_parts(a.data() + from, (to - from) / search_window * search_window);
        return fold_rest(
            a, to, b,
            e->settled ? e->r : static_cast<std::int32_t>(static_cast<std::int64_t>(e->q) - m), k,
            spaces_refused, false);
      }
    }
  }
  return std::nullopt;
}

// fold_bytes(a.subspan(i), b, r) in parts over the workers (values_in_parts), the parts joined
// in order by fold_stretches, each part's bytes from its first byte of negative value to its
// last and 64 bytes on through fold_from. Where those walked stretches hold at least
// least_parallel_walk_bytes() in all, they go over the workers by walk_both, from the residue at
// each one's start that the values give, and the join in order takes each one's end for the
// sign of the remainder it meets. Where walk_both left the end from a negative remainder off and
// the join needs it, those of all the stretches from there on go over the workers. Nothing when
// `spaces_refused` and any of the bytes is whitespace, which the parts' values tell of their
// walked bytes (only they can hold it). The parts from the first with a byte of negative value
// on, which the search for a negative remainder's zero may read again, keep their pages until
// the end, then released over the workers. Where `turns`, fold_rest_by_turns may take it first.
std::optional<std::int32_t> fold_rest(std::span<const char> a, std::size_t i, std::int32_t b,
                                      std::int32_t r, remtools::kernel k, bool spaces_refused,
                                      bool turns) noexcept {
  using remtools::part_values;
  const std::size_t units = (a.size() - i) / horner_digits;
  const group_folder fold(a.data() + i, b, k);
  const reducer& red = fold.red;
  auto digits = [&](const char* q, std::size_t n) noexcept { return fold.fold_at(q, n, true); };
  auto values = [&](const char* q, std::size_t n) noexcept {
    return fold.fold_values_at(q, n, true);
  };
  auto value = [&](const char* q, std::size_t n) noexcept -> std::uint64_t {
    const std::size_t g = n / horner_digits;
    const std::uint64_t x =
        remtools::values_in_windows<value_window_bytes>(q, g, horner_digits, red, fold);
    return static_cast<std::uint64_t>(fold_bytes({q + g * horner_digits, n - g * horner_digits}, b,
                                                 static_cast<std::int32_t>(x)));
  };
  if (remtools::split_parts(std::uint64_t{units} * horner_digits) == 1)
    return fold_rest_in_one_part(a, i, b, r, fold, spaces_refused, digits, values, value);
  if (turns && remtools::worker_count() <= most_turn_workers) {
    if (const auto by_turns = fold_rest_by_turns(a, i, b, r, k, spaces_refused, fold)) {
      return *by_turns;
    }
  }
  std::array<part_values, remtools::most_parts> parts_values;
  const std::size_t parts =
      remtools::values_in_parts(a.data() + i, units, horner_digits, red, digits, values, value, 0,
                                settle_bytes, parts_values, true, spaces_refused);
  const auto part_at = [&](std::size_t j) noexcept {
    return i + remtools::part_begin(units, parts, j) * horner_digits;
  };
  // Page tables of a few MiB go faster on this thread than by waking the workers.
  constexpr std::size_t release_alone = std::size_t{64} << 20;
  const auto release_kept = [&]() noexcept {
    auto release = [&](std::size_t j) noexcept {
      if (parts_values[j].kept)
        remtools::file_mapping::release(a.data() + part_at(j), part_at(j + 1) - part_at(j));
    };
    std::size_t kept = 0;
    for (std::size_t j = 0; j < parts; ++j)
      kept += parts_values[j].kept ? part_at(j + 1) - part_at(j) : 0;
    if (kept == 0) return;
    if (kept < release_alone) {
      for (std::size_t j = 0; j < parts; ++j)
        release(j);
    } else {
      remtools::run_parallel(parts, release);
    }
  };
  std::array<stretch, most_stretches> list;
  std::size_t count = 0;
  for (std::size_t j = 0; j < parts; ++j) {
    const std::size_t s = part_at(j);
    const std::size_t e = part_at(j + 1);
    const part_values& v = parts_values[j];
    if (v.walk_from == part_values::none) {
      list[count++] = {s, e, v.head, false};
      continue;
    }
    list[count++] = {s, s + v.walk_from, v.head, false};
    list[count++] = {s + v.walk_from, s + v.walk_to, v.walk_value, true, v.walk_spaced};
    list[count++] = {s + v.walk_to, e, v.tail, false};
  }
  // The last bytes, fewer than 16, which no part holds.
  const std::size_t last = i + units * horner_digits;
  list[count++] = {
      last, a.size(), 0, true,
      spaces_refused && remtools::find_space(a.data() + last, a.size() - last) != a.size() - last};
  std::size_t walked_bytes = 0;
  for (std::size_t j = 0; j < count; ++j)
    walked_bytes += list[j].walked ? list[j].to - list[j].from : 0;
  // Where walk_both took a stretch: its ends from a non-negative and from a negative remainder.
  std::array<walk_ends, most_stretches> ends;
  const bool by_table = walked_bytes >= least_parallel_walk_bytes();
  // The residue at each stretch's start, from r and the values of the stretches before it.
  const std::int64_t m = red.modulus();
  std::array<std::uint64_t, most_stretches> residue;
  if (by_table) {
    std::array<std::size_t, most_stretches> walked;
    std::size_t walks = 0;
    std::uint64_t q = static_cast<std::uint64_t>(r < 0 ? r + m : r);
    for (std::size_t j = 0; j < count; ++j) {
      residue[j] = q;
      if (list[j].walked) walked[walks++] = j;
      q = red.reduce(red.multiply(q, red.pow10(list[j].to - list[j].from)) + list[j].value);
    }
    std::atomic<bool> refused{false};
    auto walk = [&](std::size_t t) noexcept {
      const stretch& at = list[walked[t]];
      if (at.spaced) {
        refused.store(true, std::memory_order_relaxed);
        return;
      }
      ends[walked[t]] = walk_both(a, at.from, at.to, b, residue[walked[t]], fold);
    };
    remtools::run_parallel(walks, walk);
    if (refused.load(std::memory_order_relaxed)) {
      release_kept();
      return std::nullopt;
    }
  }
  for (std::size_t j = 0; j < count;) {
    const stretch& at = list[j];
    if (at.walked) {
      if (by_table) {
        if (r < 0 && !ends[j].both) {
          // The walks from a negative remainder that walk_both left off, this one's and those
          // after it, at once: a negative remainder mostly stays so over the stretches between.
          std::array<std::size_t, most_stretches> left_off;
          std::size_t n = 0;
          for (std::size_t later = j; later < count; ++later) {
            if (list[later].walked && !ends[later].both) left_off[n++] = later;
          }
          auto walk_negative = [&](std::size_t t) noexcept {
            const stretch& w = list[left_off[t]];
            // A stretch of residue 0 is met with 0, never negative: its ends are the same.
            const std::uint64_t q = residue[left_off[t]];
            const auto x = q == 0 ? 0 : static_cast<std::int32_t>(static_cast<std::int64_t>(q) - m);
            ends[left_off[t]].end[1] = fold_from(a.first(w.to), w.from, b, x, fold, false);
          };
          remtools::run_parallel(n, walk_negative);
          for (std::size_t t = 0; t < n; ++t)
            ends[left_off[t]].both = true;
        }
        r = ends[j].end[std::size_t{r < 0}];
        ++j;
        continue;
      }
      if (at.spaced) {
        release_kept();
        return std::nullopt;
      }
      r = fold_from(a.first(at.to), at.from, b, r, fold);
      ++j;
      continue;
    }
    std::size_t e = j;
    while (e < count && !list[e].walked)
      ++e;
    r = fold_stretches(a, list.data() + j, e - j, b, r, fold);
    j = e;
  }
  release_kept();
  return r;
}

// While the remainder r is negative, r = q - m with q in (0, m), and digits fold q modularly, as
// they fold a non-negative remainder, until q reaches 0, where the remainder becomes 0 and no
// digit after it turns it negative again (see fold_negative_digits). Over digits alone the
// remainder thus ends as the modular fold of q, less m unless q passed 0 on the way. zero_watch
// tells whether it did, a word at a time, in pieces of 8, 8 and 3 digits: if q reaches 0 after
// the j-th digit of a piece of d <= 8 digits, the piece ends with q equal to the value of its
// last d - j digits, below 10^7, so for m > 10^7 only a piece that ends below 10^7 goes digit by
// digit, and for a smaller m every piece does.
struct zero_watch {
  explicit zero_watch(const reducer& r) noexcept
      : red(r),
        eight(r.pow10(8)),
        three(r.pow10(3)),
        below(std::min<std::uint64_t>(r.modulus(), 10000000)) {}

  // Folds the 19 digits of the word w into q < m; true when q passed 0 on the way.
  bool word(std::uint64_t& q, std::uint64_t w) const noexcept {
    constexpr std::uint64_t low_eleven = 100000000000;
    const std::uint64_t low = w % low_eleven;
    const bool high_piece = piece(q, w / low_eleven, eight, 10000000);
    const bool middle_piece = piece(q, low / 1000, eight, 10000000);
    const bool low_piece = piece(q, low % 1000, three, 100);
    return high_piece | middle_piece | low_piece;
  }

  // Folds the digits of x < 10 top, top a power of ten, into q; scale is 10 top mod m.
  bool piece(std::uint64_t& q, std::uint64_t x, std::uint64_t scale,
             std::uint64_t top) const noexcept {
    const std::uint64_t next = red.reduce(q * scale + x);
    if (next >= below) {
      q = next;
      return false;
    }
    bool zero = false;
    for (std::uint64_t p = top; p != 0; p /= 10) {
      q = red.reduce(q * 10 + x / p % 10);
      zero |= q == 0;
    }
    return zero;
  }

  reducer red;
  std::uint64_t eight;  // 10^8 mod m
  std::uint64_t three;  // 10^3 mod m
  std::uint64_t below;
};

// fold_bytes over the digits of the n words at w, each 19 digits, from r < 0. In two passes in
// parts over the workers, each part cut into `int_chains` chunks: the chunks' values, from which
// q's value at the start of each chunk and at the end follow in order, then from those starts
// whether q passes 0 in any chunk, a part's chunks side by side.
std::int32_t fold_words_from_negative(const std::uint64_t* w, std::size_t n, std::int32_t r,
                                      const reducer& red) noexcept {
  constexpr std::size_t digits = remtools::packed_number::word_digits;
  const std::size_t parts = remtools::split_parts(std::uint64_t{n} * digits);
  const std::size_t chunks = parts * int_chains;
  const std::size_t length = n / chunks;  // the first n % chunks chunks hold one word more
  auto chunk_begin = [&](std::size_t c) noexcept { return remtools::part_begin(n, chunks, c); };
  std::array<std::uint64_t, remtools::most_parts * int_chains> value;
  std::array<std::uint64_t, remtools::most_parts * int_chains> start;
  auto chunk_values = [&](std::size_t i) noexcept {
    for (std::size_t c = i * int_chains; c < (i + 1) * int_chains; ++c)
      value[c] = fold_words(w + chunk_begin(c), chunk_begin(c + 1) - chunk_begin(c), red);
  };
  remtools::run_parallel(parts, chunk_values);
  const std::uint64_t shift = red.pow10(std::uint64_t{length} * digits);
  const std::uint64_t longer_shift = red.multiply(shift, red.pow10(digits));
  const std::int64_t m = red.modulus();
  auto q = static_cast<std::uint64_t>(r + m);
  for (std::size_t c = 0; c < chunks; ++c) {
    start[c] = q;
    q = red.reduce(red.multiply(q, c < n % chunks ? longer_shift : shift) + value[c]);
  }
  const zero_watch watch(red);
  std::array<bool, remtools::most_parts> passed{};
  auto watch_part = [&](std::size_t i) noexcept {
    const std::uint64_t* at[int_chains];
    std::uint64_t x[int_chains];
    for (std::size_t k = 0; k < int_chains; ++k) {
      at[k] = w + chunk_begin(i * int_chains + k);
      x[k] = start[i * int_chains + k];
    }
    bool zero = false;
    for (std::size_t j = 0; j < length && !zero; ++j) {
      for (std::size_t k = 0; k < int_chains; ++k)
        zero |= watch.word(x[k], at[k][j]);
    }
    for (std::size_t k = 0; k < int_chains; ++k) {
      if (i * int_chains + k < n % chunks) zero |= watch.word(x[k], at[k][length]);
    }
    passed[i] = zero;
  };
  remtools::run_parallel(parts, watch_part);
  const bool zero = std::find(passed.begin(), passed.begin() + static_cast<std::ptrdiff_t>(parts),
                              true) != passed.begin() + static_cast<std::ptrdiff_t>(parts);
  return static_cast<std::int32_t>(zero ? static_cast<std::int64_t>(q)
                                        : static_cast<std::int64_t>(q) - m);
}

// fold_bytes over the digits of the words, each 19 digits, from r: for r >= 0 modularly, the
// words folded in parts over the workers.
std::int32_t fold_word_run(std::span<const std::uint64_t> words, std::int32_t r,
                           const reducer& red) noexcept {
  constexpr std::size_t digits = remtools::packed_number::word_digits;
  const std::uint64_t* w = words.data();
  if (words.empty()) return r;
  if (r < 0) return fold_words_from_negative(w, words.size(), r, red);
  auto fold = [&](std::size_t from, std::size_t to) noexcept {
    return fold_words(w + from, to - from, red);
  };
  const std::uint64_t v = remtools::reduce_in_parts(words.size(), digits, red, fold);
  return static_cast<std::int32_t>(red.reduce(
      red.multiply(static_cast<std::uint64_t>(r), red.pow10(std::uint64_t{words.size()} * digits)) +
      v));
}

}  // namespace

std::int32_t fold_bytes(std::span<const char> a, std::int32_t b, std::int32_t r) noexcept {
  const std::int64_t d = b;
  std::int64_t x = r;
  for (const char c : a)
    x = (x * 10 + remtools::digit_value(c)) % d;
  return static_cast<std::int32_t>(x);
}

std::int32_t fold_remainder(const remtools::digit_string& a, std::int32_t b,
                            remtools::kernel k) noexcept {
  const std::span<const char> bytes = a.bytes();
  const std::size_t groups = a.leading_digits() / horner_digits;
  const group_folder fold(bytes.data(), b, k);
  const std::uint64_t r = remtools::reduce_in_parts(groups, horner_digits, fold.red, fold);
  return *fold_rest(bytes, groups * horner_digits, b, static_cast<std::int32_t>(r), k, false);
}

std::optional<std::int32_t> fold_digits(std::span<const char> a, std::int32_t b) noexcept {
  return fold_rest(a, 0, b, 0, remtools::best_kernel(), true);
}

std::int32_t fold_packed(const remtools::packed_number& a, std::int32_t b) noexcept {
  using remtools::packed_number;
  const reducer red(remtools::magnitude(b));
  const remtools::kernel k = remtools::best_kernel();
  std::int32_t r = 0;
  for (packed_number::run u = a.first_run(); u.count != 0; u = a.run_after(u))
    r = u.packed ? fold_word_run(u.words(), r, red) : *fold_rest(u.bytes(), 0, b, r, k, false);
  return *fold_rest(a.tail(), 0, b, r, k, false);
}

void force_no_lane_memory(bool none) noexcept {
  lane_memory_refused.store(none, std::memory_order_relaxed);
}

}  // namespace leftrem
