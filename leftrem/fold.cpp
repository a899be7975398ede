#include "leftrem/fold.hpp"

#include <algorithm>

#include <array>

#include "common/ascii.hpp"
#include "common/eight_digits.hpp"
#include "common/prefetch.hpp"
#include "common/reducer.hpp"
#include "common/scan.hpp"
#include "common/split.hpp"
#include "common/tens.hpp"
#include "leftrem/lanes.hpp"
#if defined(REMTOOLS_HAVE_AVX2)
#include "leftrem/avx2/fold.hpp"
#endif
#if defined(REMTOOLS_HAVE_NEON)
#include "leftrem/neon/fold.hpp"
#endif

namespace leftrem {
namespace {

using remtools::reducer;

constexpr std::size_t group = 16;             // digits per Horner step, base 10^16
constexpr std::size_t groups_per_batch = 16;  // parsed at once, per chain
constexpr std::size_t chains = 8;             // independent Horner chains

constexpr std::size_t batch = group * groups_per_batch;
// Eight interleaved streams are more than the hardware prefetcher keeps ahead of.
constexpr std::ptrdiff_t prefetch_distance = std::ptrdiff_t{64} << 10;

using parse_groups = void (*)(const char*, std::size_t, std::uint64_t*) noexcept;

void parse_sixteen_digit_groups_swar(const char* p, std::size_t groups,
                                     std::uint64_t* out) noexcept {
  for (std::size_t g = 0; g < groups; ++g, p += group) {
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
  for (std::size_t g = 0; g < groups; ++g, p += group) {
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
// The digits split into `chains` stretches of equal length, each folded by its own chain so
// that the chains' multiplications overlap; the chains' remainders are then folded together in
// base 10^stretch. A short tail goes through one chain. Every chain value stays below 2m <= 2^32,
// so r * (10^16 mod m) plus a group, below 2^63 + 2^57, never wraps.
std::uint64_t fold_digit_groups(const char* p, std::size_t groups, const reducer& red,
                                parse_groups parse) noexcept {
  const std::uint64_t base = red.pow10(group);
  std::uint64_t values[chains][groups_per_batch];
  std::uint64_t r = 0;

  const std::size_t stretch = groups / (chains * groups_per_batch) * groups_per_batch;
  if (stretch != 0) {
    std::uint64_t acc[chains] = {};
    for (std::size_t g = 0; g < stretch; g += groups_per_batch) {
      for (std::size_t c = 0; c < chains; ++c) {
        const char* at = p + (c * stretch + g) * group;
        remtools::prefetch_range(at, prefetch_distance, batch);
        parse(at, groups_per_batch, values[c]);
      }
      for (std::size_t j = 0; j < groups_per_batch; ++j) {
        for (std::size_t c = 0; c < chains; ++c) {
          acc[c] = red.reduce_lazy(acc[c] * base + values[c][j]);
        }
      }
    }
    const std::uint64_t step = red.pow10(stretch * group);
    for (const std::uint64_t a : acc)
      r = red.reduce(r * step + a);
    p += chains * stretch * group;
    groups -= chains * stretch;
  }

  while (groups != 0) {
    const std::size_t n = std::min(groups, groups_per_batch);
    parse(p, n, values[0]);
    for (std::size_t j = 0; j < n; ++j)
      r = red.reduce_lazy(r * base + values[0][j]);
    p += n * group;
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
  const std::size_t stretch = n / chains;
  if (stretch != 0) {
    std::uint64_t acc[chains] = {};
    for (std::size_t j = 0; j < stretch; ++j) {
      if (j % 8 == 0) {
        for (std::size_t c = 0; c < chains; ++c)
          remtools::prefetch_range(reinterpret_cast<const char*>(w + c * stretch + j),
                                   prefetch_distance, 64);
      }
      for (std::size_t c = 0; c < chains; ++c)
        acc[c] = red.reduce(acc[c] * base + w[c * stretch + j]);
    }
    const std::uint64_t step = red.pow10(stretch * digits);
    for (const std::uint64_t a : acc)
      r = red.reduce(red.multiply(r, step) + a);
    w += chains * stretch;
    n -= chains * stretch;
  }
  for (std::size_t j = 0; j < n; ++j)
    r = red.reduce(r * base + w[j]);
  return r;
}

using fold_blocks = bool (*)(const char*, std::size_t, const chain_step&, std::int32_t*) noexcept;

// A kernel's parts: the parse for the Horner loops above, and the chains of lanes.hpp where it
// has them (null otherwise), for digits and for bytes of value 0 ... 79.
struct kernels {
  parse_groups parse;
  fold_blocks blocks;
  parse_groups parse_values;
  fold_blocks value_blocks;
};

kernels kernels_for(remtools::kernel k) noexcept {
#if defined(REMTOOLS_HAVE_AVX2)
  if (k == remtools::kernel::avx2) {
    return {parse_sixteen_digit_groups_avx2, fold_digit_blocks_checked_avx2,
            parse_sixteen_value_groups_swar, fold_value_blocks_checked_avx2};
  }
#endif
#if defined(REMTOOLS_HAVE_NEON)
  if (k == remtools::kernel::neon) {
    return {parse_sixteen_digit_groups_neon, fold_digit_blocks_checked_neon,
            parse_sixteen_value_groups_swar, fold_value_blocks_checked_neon};
  }
#endif
  (void)k;
  return {parse_sixteen_digit_groups_swar, nullptr, parse_sixteen_value_groups_swar, nullptr};
}

// What folding whole blocks by the chains of lanes.hpp takes, set once per run.
struct chain_folder {
  explicit chain_folder(const reducer& r) noexcept : red(r) {
    const std::uint64_t base = red.pow10(block_digits);
    const auto m = static_cast<double>(red.modulus());
    step = {m, static_cast<double>(base), static_cast<double>(base) / m};
    const std::uint64_t unit = red.pow10(group_digits);
    std::uint64_t w = red.reduce(1);
    for (std::size_t j = chain_count; j-- > 0;) {
      weight[j] = w;
      w = red.multiply(w, unit);
    }
    // Chains lie in (-2^31, 2^31): 2^31 added makes them unsigned, and m - (2^31 mod m) takes it
    // off.
    offset = red.modulus() - red.reduce(std::uint64_t{1} << 31);
  }

  // The value mod m of the blocks' chains.
  std::uint64_t combine(const std::int32_t* values) const noexcept {
    std::uint64_t r = 0;
    for (std::size_t j = 0; j < chain_count; ++j) {
      const std::uint64_t c =
          static_cast<std::uint64_t>(std::int64_t{values[j]} + (std::int64_t{1} << 31)) + offset;
      r = red.reduce(red.multiply(red.reduce(c), weight[j]) + r);
    }
    return r;
  }

  reducer red;
  chain_step step{};
  std::uint64_t weight[chain_count];  // 10^(8 (31 - j)) mod m
  std::uint64_t offset = 0;
};

// Stretches of bytes of value 0 ... 79 go through the kernels a window at a time; shorter ones,
// between bytes of negative value, through the plain loop.
constexpr std::size_t value_window = 16384;
constexpr std::size_t least_stretch = 64;
// Where the remainder may be negative, the plain loop runs this many bytes between looks at it.
constexpr std::size_t settle_step = 64;

// The groups of 16 digits that start at `p`, folded by one kernel mod |b|: groups [from, to)
// as a number of their own. Where the kernel has chains, whole blocks of 256 digits go through
// them and the groups after the last block through one of the Horner loops above.
struct group_folder {
  static constexpr std::size_t groups_per_block = block_digits / group;

  group_folder(const char* digits, std::int32_t b, remtools::kernel k) noexcept
      : p(digits), red(remtools::magnitude(b)), kernel(kernels_for(k)), by_chains(red) {}

  std::uint64_t operator()(std::size_t from, std::size_t to) const noexcept {
    return *fold(from, to, false);
  }

  // The same for `groups` groups at `at`.
  std::uint64_t operator()(const char* at, std::size_t groups) const noexcept {
    return *fold_at(at, groups, false);
  }

  std::optional<std::uint64_t> fold(std::size_t from, std::size_t to, bool check) const noexcept {
    return fold_at(p + from * group, to - from, check);
  }

  std::optional<std::uint64_t> fold_at(const char* at, std::size_t groups,
                                       bool check) const noexcept {
    return fold_by(at, groups, check ? remtools::find_nondigit : nullptr, kernel.blocks,
                   kernel.parse);
  }

  // The value of the `groups` groups at `at` of bytes of value 0 ... 79 (codes '0' ... 127), as
  // a number of their own: where `check`, nothing when any byte is outside '0' ... 127, and
  // otherwise that is a precondition.
  std::optional<std::uint64_t> fold_values_at(const char* at, std::size_t groups,
                                              bool check) const noexcept {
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
    if (blocks != nullptr && groups >= groups_per_block) {
      const std::size_t n = groups / groups_per_block;
      std::int32_t c[chain_count];
      if (!blocks(at, n, by_chains.step, c) && find != nullptr) return std::nullopt;
      r = by_chains.combine(c);
      at += n * block_digits;
      groups -= n * groups_per_block;
      if (groups == 0) return r;
      r = red.multiply(r, red.pow10(groups * group));
    }
    if (find != nullptr && find(at, groups * group) != groups * group) return std::nullopt;
    return red.reduce(r + fold_digit_groups(at, groups, red, parse));
  }

  const char* p;
  reducer red;
  kernels kernel;
  chain_folder by_chains;
};

// fold_bytes over the n bytes at p, each of value 0 ... 79 (codes '0' ... 127), from r >= 0: the
// remainder stays non-negative, so the fold is the modular one, by the kernels in parts over the
// workers, and the plain loop for the last n % 16 bytes.
std::int32_t fold_stretch(const char* p, std::size_t n, std::int32_t b, std::int32_t r,
                          const group_folder& fold) noexcept {
  const reducer& red = fold.red;
  const std::size_t groups = n / group;
  auto values = [&](std::size_t from, std::size_t to) noexcept {
    return remtools::values_in_windows<value_window>(p + from * group, to - from, group, red, fold);
  };
  const std::uint64_t v = remtools::reduce_in_parts(groups, group, red, values);
  const std::uint64_t x =
      red.reduce(red.multiply(static_cast<std::uint64_t>(r), red.pow10(groups * group)) + v);
  return fold_bytes({p + groups * group, n - groups * group}, b, static_cast<std::int32_t>(x));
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

// fold_bytes(a.subspan(i), b, r). Only a byte of negative value can turn the remainder
// negative: while it is non-negative, the stretches between such bytes go through
// fold_stretch, and from each such byte on the plain loop runs until the remainder is
// non-negative again, or for a modulus above 10^7 fold_negative_digits over its digits.
std::int32_t fold_from(std::span<const char> a, std::size_t i, std::int32_t b, std::int32_t r,
                       const group_folder& fold) noexcept {
  const char* p = a.data();
  const std::size_t n = a.size();
  const bool large = fold.red.modulus() > 10000000;
  const std::uint64_t step = fold.red.pow10(8);
  while (i < n) {
    if (r >= 0) {
      const std::size_t j = i + remtools::find_negative(p + i, n - i);
      r = j - i < least_stretch ? fold_bytes(a.subspan(i, j - i), b, r)
                                : fold_stretch(p + i, j - i, b, r, fold);
      i = j;
      if (i == n) break;
    } else if (large) {
      const std::size_t from = i;
      i = fold_negative_digits(a, i, b, r, fold.red, step);
      if (i != from) continue;
    }
    const std::size_t c = std::min(settle_step, n - i);
    r = fold_bytes(a.subspan(i, c), b, r);
    i += c;
  }
  return r;
}

// fold_bytes(a.subspan(i), b, r) in parts over the workers (values_in_parts), the parts joined
// in order: modularly where the remainder is non-negative, and through fold_from from a part's
// first byte of negative value to its last and 64 bytes on, or wherever the remainder is
// negative. Nothing when
// `spaces_refused` and any of the bytes is whitespace.
std::optional<std::int32_t> fold_rest(std::span<const char> a, std::size_t i, std::int32_t b,
                                      std::int32_t r, remtools::kernel k,
                                      bool spaces_refused) noexcept {
  using remtools::part_values;
  const std::size_t units = (a.size() - i) / group;
  const group_folder fold(a.data() + i, b, k);
  const reducer& red = fold.red;
  auto digits = [&](const char* q, std::size_t n) noexcept { return fold.fold_at(q, n, true); };
  auto values = [&](const char* q, std::size_t n) noexcept {
    return fold.fold_values_at(q, n, true);
  };
  auto value = [&](const char* q, std::size_t n) noexcept -> std::uint64_t {
    const std::size_t g = n / group;
    const std::uint64_t x = remtools::values_in_windows<value_window>(q, g, group, red, fold);
    return static_cast<std::uint64_t>(
        fold_bytes({q + g * group, n - g * group}, b, static_cast<std::int32_t>(x)));
  };
  std::array<part_values, remtools::most_parts> parts_values;
  const std::size_t parts = remtools::values_in_parts(a.data() + i, units, group, red, digits,
                                                      values, value, 0, settle_step, parts_values);
  // Bytes [from, to) of `a`, of the value v.
  auto join = [&](std::size_t from, std::size_t to, std::uint64_t v) noexcept {
    if (r < 0) {
      r = fold_from(a.first(to), from, b, r, fold);
      return;
    }
    r = static_cast<std::int32_t>(
        red.reduce(red.multiply(static_cast<std::uint64_t>(r), red.pow10(to - from)) + v));
  };
  // Bytes [from, to) of `a` in order; false when whitespace is refused and found.
  auto walk = [&](std::size_t from, std::size_t to) noexcept {
    if (spaces_refused && remtools::find_space(a.data() + from, to - from) != to - from) {
      return false;
    }
    r = fold_from(a.first(to), from, b, r, fold);
    return true;
  };
  for (std::size_t j = 0; j < parts; ++j) {
    const std::size_t s = i + remtools::part_begin(units, parts, j) * group;
    const std::size_t e = i + remtools::part_begin(units, parts, j + 1) * group;
    const part_values& v = parts_values[j];
    if (v.walk_from == part_values::none) {
      join(s, e, v.head);
      continue;
    }
    join(s, s + v.walk_from, v.head);
    if (!walk(s + v.walk_from, s + v.walk_to)) return std::nullopt;
    join(s + v.walk_to, e, v.tail);
  }
  if (!walk(i + units * group, a.size())) return std::nullopt;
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
// parts over the workers, each part cut into `chains` chunks: the chunks' values, from which q's
// value at the start of each chunk and at the end follow in order, then from those starts
// whether q passes 0 in any chunk, a part's chunks side by side.
std::int32_t fold_words_from_negative(const std::uint64_t* w, std::size_t n, std::int32_t r,
                                      const reducer& red) noexcept {
  constexpr std::size_t digits = remtools::packed_number::word_digits;
  const std::size_t parts = remtools::split_parts(std::uint64_t{n} * digits);
  const std::size_t chunks = parts * chains;
  const std::size_t length = n / chunks;  // the first n % chunks chunks hold one word more
  auto chunk_begin = [&](std::size_t c) noexcept { return remtools::part_begin(n, chunks, c); };
  std::array<std::uint64_t, remtools::most_parts * chains> value;
  std::array<std::uint64_t, remtools::most_parts * chains> start;
  auto chunk_values = [&](std::size_t i) noexcept {
    for (std::size_t c = i * chains; c < (i + 1) * chains; ++c)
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
    const std::uint64_t* at[chains];
    std::uint64_t x[chains];
    for (std::size_t k = 0; k < chains; ++k) {
      at[k] = w + chunk_begin(i * chains + k);
      x[k] = start[i * chains + k];
    }
    bool zero = false;
    for (std::size_t j = 0; j < length && !zero; ++j) {
      for (std::size_t k = 0; k < chains; ++k)
        zero |= watch.word(x[k], at[k][j]);
    }
    for (std::size_t k = 0; k < chains; ++k) {
      if (i * chains + k < n % chunks) zero |= watch.word(x[k], at[k][length]);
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
  const std::size_t groups = a.leading_digits() / group;
  const group_folder fold(bytes.data(), b, k);
  const std::uint64_t r = remtools::reduce_in_parts(groups, group, fold.red, fold);
  return *fold_rest(bytes, groups * group, b, static_cast<std::int32_t>(r), k, false);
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

}  // namespace leftrem
