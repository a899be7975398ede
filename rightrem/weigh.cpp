#include "rightrem/weigh.hpp"

#include <algorithm>
#include <array>
#include <bit>

#include "common/arith/eight_digits.hpp"
#include "common/arith/mul_high.hpp"
#include "common/arith/reducer.hpp"
#include "common/arith/weights.hpp"
#include "common/bytes/ascii.hpp"
#include "common/bytes/scan.hpp"
#include "common/bytes/values_in_windows.hpp"
#include "common/machine/prefetch.hpp"
#include "common/work/split.hpp"
#include "rightrem/avx2/weigh.hpp"
#include "rightrem/neon/weigh.hpp"
#include "rightrem/wide_sum.hpp"

namespace rightrem {
namespace {

using remtools::reducer;

constexpr std::size_t chunk_digits = 8;       // digits per weighed value
constexpr std::size_t chunks_per_block = 64;  // 64 * 10^8 * 2^31 < 2^64
constexpr std::size_t block_digits = chunk_digits * chunks_per_block;

// The hardware prefetcher follows reading backwards poorly and stops at page boundaries; this
// far ahead, either way, the data arrives in time: the packed words, read backwards, 4 KiB, and
// the blocks of bytes, read forwards, 2 KiB (measured: 4 KiB ahead took 1.05 times as long from
// memory on one CPU once the eight-digit kernel came, 2 KiB the time of the kernel before it).
constexpr std::ptrdiff_t word_prefetch_distance = 4096;
constexpr std::ptrdiff_t block_prefetch_distance = 2048;

using weigh_block = std::uint64_t (*)(const char*, const std::uint64_t*) noexcept;

std::uint64_t weigh_block_swar(const char* p, const std::uint64_t* weights) noexcept {
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < chunks_per_block; ++i, p += chunk_digits) {
    sum += remtools::parse_eight_digits_unrolled(remtools::load_eight_bytes(p)) * weights[i];
  }
  return sum;
}

using weigh_block_checked = std::uint64_t (*)(const char*, const std::uint64_t*, bool&) noexcept;

// The same for bytes that need not be digits; sets `others` when any is not '0' ... '9'.
std::uint64_t weigh_block_checked_swar(const char* p, const std::uint64_t* weights,
                                       bool& others) noexcept {
  if (remtools::find_nondigit(p, block_digits) != block_digits) {
    others = true;
    return 0;
  }
  return weigh_block_swar(p, weights);
}

using weigh_value_block = wide_sum (*)(const char*, const std::uint64_t*, bool&) noexcept;

// The same for bytes of value 0 ... 79 (codes '0' ... 127); sets `others` when any is outside
// '0' ... 127. The 64 products, each below 79 * 11111111 * 2^31 < 2^61, are summed eight at a
// time, below 2^64, and the eight partial sums by their halves.
wide_sum weigh_value_block_checked_swar(const char* p, const std::uint64_t* weights,
                                        bool& others) noexcept {
  if (remtools::find_negative(p, block_digits) != block_digits) {
    others = true;
    return {0, 0};
  }
  wide_sum s{0, 0};
  for (std::size_t i = 0; i < chunks_per_block; i += 8) {
    std::uint64_t part = 0;
    for (std::size_t j = i; j < i + 8; ++j) {
      part +=
          remtools::parse_eight_values_unrolled(remtools::load_eight_bytes(p + chunk_digits * j)) *
          weights[j];
    }
    s.high += part >> 32;
    s.low += part & 0xffffffff;
  }
  return s;
}

using arrange_digit_weights = void (*)(const std::uint64_t*, std::uint64_t*) noexcept;

// The digits' block sums of the portable and NEON kernels take the weights in order.
void keep_order(const std::uint64_t* weights, std::uint64_t* arranged) noexcept {
  std::copy_n(weights, chunks_per_block, arranged);
}

// A kernel's block sums, for bytes known to be digits, for bytes that may not be, and for bytes
// of value 0 ... 79; the first two take the weights as `arrange` leaves them, the third in order.
struct kernels {
  weigh_block weigh;
  weigh_block_checked weigh_checked;
  weigh_value_block weigh_values;
  arrange_digit_weights arrange;
};

// k's block sums; the portable ones for a kernel this build lacks.
constexpr kernels sums_of(remtools::kernel k) noexcept {
  if constexpr (remtools::kernel_built(remtools::kernel::avx2)) {
    if (k == remtools::kernel::avx2) {
      return {weigh_block_avx2, weigh_block_checked_avx2, weigh_value_block_checked_avx2,
              arrange_digit_weights_avx2};
    }
  }
  if constexpr (remtools::kernel_built(remtools::kernel::neon)) {
    if (k == remtools::kernel::neon) {
      return {weigh_block_neon, weigh_block_checked_neon, weigh_value_block_checked_neon,
              keep_order};
    }
  }
  return {weigh_block_swar, weigh_block_checked_swar, weigh_value_block_checked_swar, keep_order};
}

// Every kernel's block sums, indexed by remtools::kernel, fixed when the program is built.
constexpr std::array<kernels, remtools::kernel_count> kernel_table = {
    sums_of(remtools::kernel::portable), sums_of(remtools::kernel::avx2),
    sums_of(remtools::kernel::neon)};

const kernels& kernels_for(remtools::kernel k) noexcept {
  return kernel_table[static_cast<std::size_t>(k)];
}

// The value of the `blocks` blocks of 512 digits at p, mod m, as a number of their own. weigh(q)
// gives the sum of the block at q, each chunk times its weight, below 64 (10^8 - 1) (2^31 - 1);
// the blocks go forward, each joining the value so far as its next 512 digits, r 10^512 + sum <
// 2^62 + 2^63.6 < 2^64, `block_step` being 10^512 mod m.
template <class Weigh>
std::uint64_t weigh_digit_blocks(const char* p, std::size_t blocks, const reducer& red,
                                 std::uint64_t block_step, Weigh weigh) noexcept {
  std::uint64_t r = 0;
  for (std::size_t i = 0; i < blocks; ++i, p += block_digits) {
    remtools::prefetch_range(p, block_prefetch_distance, block_digits);
    r = red.reduce(r * block_step + weigh(p));
  }
  return r;
}

constexpr std::size_t words_per_word_block = 64;

// (sum of w[i] * weights[i] for i < n <= 64) mod m. A product is below 10^19 * 2^31 < 2^95, so
// the sum fits in 128 bits, kept as two words; `two_to_64` is 2^64 mod m.
std::uint64_t weigh_word_block(const std::uint64_t* w, const std::uint64_t* weights, std::size_t n,
                               const reducer& red, std::uint64_t two_to_64) noexcept {
  std::uint64_t low = 0;
  std::uint64_t high = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint64_t product = w[i] * weights[i];  // the low half; wraps on purpose
    low += product;
    high += remtools::mul_high(w[i], weights[i]) + (low < product ? 1 : 0);
  }
  return red.reduce(red.multiply(red.reduce(high), two_to_64) + red.reduce(low));
}

// The value of the n words at w, each 19 digits, the last least significant, mod m, weighed
// from the end in blocks of 64 words; the first n % 64 words make a short last block.
std::uint64_t weigh_words(const std::uint64_t* w, std::size_t n, const reducer& red) noexcept {
  std::array<std::uint64_t, words_per_word_block> weights;
  const std::uint64_t block_step = remtools::fill_weights(
      weights.data(), words_per_word_block, remtools::packed_number::word_digits, red);
  const std::uint64_t two_to_64 = red.reduce(red.reduce(UINT64_MAX) + 1);
  std::uint64_t r = 0;
  std::uint64_t t = red.reduce(1);
  // The words [0, rest) are still to weigh. Counted in words, not as the difference of two
  // pointers: GCC 12 for s390x turns a loop on static_cast<std::size_t>(p - w) >= 64 into a
  // counted loop of one trip, and the short block then reads before `weights`.
  std::size_t rest = n;
  while (rest >= words_per_word_block) {
    remtools::prefetch_range(reinterpret_cast<const char*>(w + rest), -word_prefetch_distance, 512);
    rest -= words_per_word_block;
    const std::uint64_t sum =
        weigh_word_block(w + rest, weights.data(), words_per_word_block, red, two_to_64);
    r = red.reduce(red.multiply(sum, t) + r);
    t = red.multiply(t, block_step);
  }
  const std::uint64_t sum =
      weigh_word_block(w, weights.data() + words_per_word_block - rest, rest, red, two_to_64);
  return red.reduce(red.multiply(sum, t) + r);
}

// Stretches of bytes of value 0 ... 79 go through the kernels a window at a time; shorter ones,
// between bytes of negative value, through the plain loop.
constexpr std::size_t value_window_bytes = 16384;
constexpr std::size_t least_stretch_bytes = 64;
// Where the remainder may be negative, the plain loop runs this many bytes between looks at it.
constexpr std::size_t settle_bytes = 64;

// weigh_bytes, bit for bit, from the weight t <= m (t = m only for m = 1, where every remainder
// is 0 whatever the weights), with fewer divisions. The weight of the byte k places before the
// last is t 10^k mod m, reduce(t * power[k]), the product below 2^62, from a table of 10^k mod m
// for k <= 64, so that no weight waits for another: each 64 bytes from the end start from
// t 10^64 mod m, and the weight after the bytes comes the same way.
//
// While the remainder x is non-negative, every byte of value 0 ... 79 keeps it so and adds
// modularly: the run of such bytes that ends the next eight, at most eight of them, of the value
// V < 79 * 11111111 < 2^30 in base 10, goes as x = reduce(x + w V) < 2^62, w the weight of its
// last byte. Every other byte goes alone, as the plain loop takes it, with its weight from the
// table: the dividend, below 177 m in magnitude, by one division (which here takes less than
// the multiplications of a reduction of a signed dividend). Where more than one byte in
// `dense_share` is of negative value, the runs are too short to pay for the look at them, and
// the plain loop takes the bytes.
class byte_walker {
 public:
  byte_walker(std::int32_t b, const reducer& red) noexcept : b_(b), red_(red) {
    for (std::size_t k = 0; k <= table; ++k)
      power_[k] = red.pow10(k);
  }

  // The remainder after the bytes of `a`, from r; t becomes the weight after them.
  std::int32_t operator()(std::span<const char> a, std::int32_t r, std::int32_t& t) const noexcept {
    const char* p = a.data();
    std::size_t i = a.size();
    const std::size_t negative = remtools::count_negative_values_in_words(p, i);
    if (i == 0) return r;
    if (negative * dense_share > i) {
      r = weigh_bytes(a, b_, r, t);
      t = static_cast<std::int32_t>(
          red_.multiply(static_cast<std::uint64_t>(t), red_.pow10(a.size())));
      return r;
    }
    const auto m = static_cast<std::int64_t>(red_.modulus());
    std::int64_t x = r;
    auto base = static_cast<std::uint64_t>(t);  // the weight of the byte `k` places after i - 1
    std::size_t k = 0;
    while (i != 0) {
      if (k >= table) {
        base = red_.reduce(base * power_[table]);
        k -= table;
      }
      const std::uint64_t w = red_.reduce(base * power_[k]);
      if (x >= 0 && i >= 8) {
        const std::uint64_t word = remtools::load_eight_bytes(p + i - 8);
        const std::uint64_t others = remtools::negative_value_bytes(word);
        const std::size_t run =
            others == 0 ? 8 : static_cast<std::size_t>(std::countl_zero(others)) / 8;
        if (run != 0) {
          const std::uint64_t keep = ~std::uint64_t{0} << (64 - 8 * run);
          const std::uint64_t digits = (word & keep) | (zeros & ~keep);
          x = static_cast<std::int64_t>(red_.reduce(
              static_cast<std::uint64_t>(x) + w * remtools::parse_eight_values_unrolled(digits)));
          i -= run;
          k += run;
          continue;
        }
      }
      x = (remtools::digit_value(p[i - 1]) * static_cast<std::int64_t>(w) + x) % m;
      --i;
      ++k;
    }
    if (k >= table) {
      base = red_.reduce(base * power_[table]);
      k -= table;
    }
    t = static_cast<std::int32_t>(red_.reduce(base * power_[k]));
    return static_cast<std::int32_t>(x);
  }

 private:
  static constexpr std::size_t table = 64;
  static constexpr std::size_t dense_share = 6;
  static constexpr std::uint64_t zeros = 0x3030303030303030;  // eight '0'

  std::int32_t b_;
  reducer red_;
  std::uint64_t power_[table + 1] = {};  // 10^k mod m
};

// What weighing whole blocks of 512 digits takes, set up once per run. Within a block the
// chunk at distance j from the block's end weighs 10^(8 j) mod m; the blocks' sums then join
// in order, each block 10^512 times the value of those before it (weigh_digit_blocks).
struct block_weigher {
  block_weigher(std::int32_t b, remtools::kernel k) noexcept
      : red(remtools::magnitude(b)),
        kernel(kernels_for(k)),
        block_step(remtools::fill_weights(weights, chunks_per_block, chunk_digits, red)),
        walk(b, red) {
    kernel.arrange(weights, digit_weights);
  }

  // The value of blocks [from, to) of the run that starts at `run`, as if they ended the number.
  std::uint64_t operator()(const char* run, std::size_t from, std::size_t to) const noexcept {
    return weigh_digit_blocks(
        run + from * block_digits, to - from, red, block_step,
        [this](const char* p) noexcept { return kernel.weigh(p, digit_weights); });
  }

  // The value of the `blocks` blocks of digits at `at`, as if they ended the number.
  std::uint64_t operator()(const char* at, std::size_t blocks) const noexcept {
    return (*this)(at, 0, blocks);
  }

  // The same for the blocks [from, to), or nothing when any of their bytes is not a digit. The
  // blocks go forward through memory, each joining the value so far as the next digits of a
  // number: r 10^512 + sum < 2^62 + 2^63.6 < 2^64, a block of digits' sum being below
  // 64 (10^8 - 1) (2^31 - 1).
  std::optional<std::uint64_t> checked(const char* run, std::size_t from,
                                       std::size_t to) const noexcept {
    const char* p = run + from * block_digits;
    bool others = false;
    std::uint64_t r = 0;
    for (std::size_t i = from; i < to; ++i, p += block_digits) {
      remtools::prefetch_range(p, block_prefetch_distance, block_digits);
      r = red.reduce(r * block_step + kernel.weigh_checked(p, digit_weights, others));
    }
    if (others) return std::nullopt;
    return r;
  }

  // The same for n blocks of bytes of value 0 ... 79 (codes '0' ... 127), or nothing when any
  // byte is outside '0' ... 127.
  std::optional<std::uint64_t> values_checked(const char* p, std::size_t n) const noexcept {
    bool others = false;
    std::uint64_t r = 0;
    for (std::size_t i = 0; i < n; ++i, p += block_digits) {
      remtools::prefetch_range(p, block_prefetch_distance, block_digits);
      const wide_sum s = kernel.weigh_values(p, weights, others);
      const std::uint64_t sum = red.reduce(red.multiply(red.reduce(s.high), two_to_32) + s.low);
      r = red.reduce(r * block_step + sum);
    }
    if (others) return std::nullopt;
    return r;
  }

  // The same where every byte is '0' ... 127.
  std::uint64_t values(const char* p, std::size_t n) const noexcept {
    return *values_checked(p, n);
  }

  reducer red;
  kernels kernel;
  std::uint64_t weights[chunks_per_block];        // declared before block_step, which fills them
  std::uint64_t digit_weights[chunks_per_block];  // the same as kernel.arrange leaves them
  std::uint64_t block_step;
  std::uint64_t two_to_32 = red.reduce(std::uint64_t{1} << 32);
  byte_walker walk;
};

// The plain loop's weight after `digits` > 0 digits is 10^digits mod |b|; before any it is 1.
std::int32_t plain_weight_after(std::uint64_t digits, const reducer& red) noexcept {
  return digits == 0 ? 1 : static_cast<std::int32_t>(red.pow10(digits));
}

// The plain loop's weight t >= 0 after k more bytes: t 10^k mod |b|.
std::int32_t advance(std::int32_t t, std::size_t k, const reducer& red) noexcept {
  if (k == 0) return t;
  return static_cast<std::int32_t>(red.multiply(static_cast<std::uint64_t>(t), red.pow10(k)));
}

// weigh_bytes over the n bytes at p, each of value 0 ... 79 (codes '0' ... 127), from r >= 0
// and the weight t: every term is non-negative, so r stays so and the sum is the modular one,
// by the kernels in blocks from the end in parts over the workers, and the plain loop for the
// first n % 512 bytes.
std::int32_t weigh_stretch(const char* p, std::size_t n, std::int32_t b, std::int32_t r,
                           std::int32_t t, const block_weigher& w) noexcept {
  const reducer& red = w.red;
  const std::size_t blocks = n / block_digits;
  const char* run = p + (n - blocks * block_digits);
  auto values = [&](std::size_t from, std::size_t to) noexcept {
    return remtools::values_in_windows<value_window_bytes>(run + from * block_digits, to - from,
                                                           block_digits, red, w);
  };
  const std::uint64_t v = remtools::reduce_in_parts(blocks, block_digits, red, values);
  const std::uint64_t x =
      red.reduce(static_cast<std::uint64_t>(r) + red.multiply(static_cast<std::uint64_t>(t), v));
  return weigh_bytes({p, n - blocks * block_digits}, b, static_cast<std::int32_t>(x),
                     advance(t, blocks * block_digits, red));
}

// weigh_bytes(a, b, r, t). The weight never goes negative, and only a byte of negative value
// can turn the remainder negative: while it is non-negative, the stretches between such bytes go
// through weigh_stretch unless shorter than least_stretch, and the bytes from each such byte
// back, with a short stretch after it, through byte_walker until the remainder is non-negative
// again. Once the weight is 0 (|b| divides a power of ten) no byte changes r.
std::int32_t weigh_from(std::span<const char> a, std::int32_t b, std::int32_t r, std::int32_t t,
                        const block_weigher& w) noexcept {
  const char* p = a.data();
  std::size_t i = a.size();
  while (i != 0 && t != 0) {
    if (r >= 0) {
      // A short stretch goes with the bytes before it.
      const std::size_t j = i - remtools::count_trailing_nonnegative(p, i);
      if (i - j >= least_stretch_bytes) {
        r = weigh_stretch(p + j, i - j, b, r, t, w);
        t = advance(t, i - j, w.red);
        i = j;
        if (i == 0) break;
      }
    }
    const std::size_t c = std::min(settle_bytes, i);
    r = w.walk(a.subspan(i - c, c), r, t);
    i -= c;
  }
  return r;
}

// The sign maps of bytes that the loop goes through. Write the remainder after a byte as
// r = R - s m, R = r mod m its residue and s its sign (1 negative; 0 where R = 0, as |r| < m).
// The loop takes r' after the byte of value v and weight w to r = (v w + r') rem m; with R'
// and D = v w + R', exact, R = D mod m and r = (D - s' m) rem m, which is
//   0 ... m - 1 (s = 0)        where R = 0 or D >= m, whatever s';
//   negative (s = 1)           where R != 0 and D < 0, whatever s';
//   D or D - m (s = s')        otherwise (0 < D < m).
// So each byte sets the sign or passes it on, and bytes leave the sign that the last of them in
// the loop's order that sets one sets: the one nearest their start. Their residues going from
// their start on come from the residue after them all, R' = (R - v w) mod m, so the sign that
// they leave takes the bytes from their start to the first that sets it, as a rule a few.

// How the bytes of `a`, which the loop enters with the weight t, leave the sign of the
// remainder, given its residue `residue` after them all: bit s is set where, entered with the
// sign s, they leave the remainder negative; 0b10 where no byte sets the sign.
unsigned exit_signs(std::span<const char> a, std::uint64_t residue, std::int32_t t,
                    const reducer& red) noexcept {
  const std::size_t n = a.size();
  if (residue == 0) return 0b00;
  if (t == 0) return 0b10;  // no byte changes the remainder
  const auto m = static_cast<std::int64_t>(red.modulus());
  // Byte i weighs t 10^(n - 1 - i) mod m. Where m divides t 10^k for some k (m a product of
  // 2s and 5s, k <= 31) the bytes before the last k weigh 0: they leave R as it is and, R not
  // being 0, set no sign.
  std::size_t i = 0;
  std::uint64_t x = static_cast<std::uint64_t>(t);
  for (std::size_t k = 0; k < 32 && k < n; ++k, x = red.multiply(x, 10)) {
    if (x == 0) {
      i = n - k;
      break;
    }
  }
  constexpr std::size_t block = 64;
  std::array<std::uint64_t, block> power;  // 10^k mod m
  power[0] = red.reduce(1);
  for (std::size_t k = 1; k < block; ++k)
    power[k] = red.multiply(power[k - 1], 10);
  auto r = static_cast<std::int64_t>(residue);
  while (i < n) {
    const std::size_t to = std::min(n, i + block);
    // The weight of byte to - 1.
    const std::uint64_t base = red.multiply(static_cast<std::uint64_t>(t), red.pow10(n - to));
    for (; i < to; ++i) {
      const auto c = remtools::digit_value(a[i]) *
                     static_cast<std::int64_t>(red.reduce(base * power[to - 1 - i]));
      // r - c > -79 m.
      const auto after =
          static_cast<std::int64_t>(red.reduce(static_cast<std::uint64_t>(r - c + 79 * m)));
      const std::int64_t d = c + after;
      if (d < 0) return 0b11;
      if (d >= m) return 0b00;
      r = after;
      if (r == 0) return 0b00;
    }
  }
  return 0b10;
}

// weigh_bytes(a, b, r, t) in parts over the workers (values_in_parts), the parts joined from
// the last: modularly where the remainder is non-negative, through weigh_from wherever it is
// negative, and from a part's last byte of negative value back to its first and 64 bytes on by
// the sign those bytes leave (exit_signs) and their value. Nothing when `spaces_refused` and
// any of the bytes is whitespace.
std::optional<std::int32_t> weigh_rest(std::span<const char> a, std::int32_t b, std::int32_t r,
                                       std::int32_t t, remtools::kernel k,
                                       bool spaces_refused) noexcept {
  using remtools::part_values;
  const std::size_t front = a.size() % block_digits;  // the bytes before the first whole block
  const std::size_t units = a.size() / block_digits;
  const block_weigher w(b, k);
  const reducer& red = w.red;
  auto digits = [&](const char* q, std::size_t n) noexcept { return w.checked(q, 0, n); };
  auto values = [&](const char* q, std::size_t n) noexcept { return w.values_checked(q, n); };
  auto value = [&](const char* q, std::size_t n) noexcept -> std::uint64_t {
    const std::size_t lead = n % block_digits;
    const std::uint64_t x = remtools::values_in_windows<value_window_bytes>(
        q + lead, n / block_digits, block_digits, red, w);
    const auto v = static_cast<std::uint64_t>(weigh_bytes({q, lead}, b));
    return red.reduce(red.multiply(v, red.pow10(n - lead)) + x);
  };
  std::array<part_values, remtools::most_parts> parts_values;
  const std::size_t parts =
      remtools::values_in_parts(a.data() + front, units, block_digits, red, digits, values, value,
                                settle_bytes, 0, parts_values, false, spaces_refused);
  const auto part_at = [&](std::size_t j) noexcept {
    return front + remtools::part_begin(units, parts, j) * block_digits;
  };
  // Bytes [from, to) of `a`, of the value v.
  auto join = [&](std::size_t from, std::size_t to, std::uint64_t v) noexcept {
    if (r < 0) {
      r = weigh_from(a.subspan(from, to - from), b, r, t, w);
    } else {
      r = static_cast<std::int32_t>(red.reduce(static_cast<std::uint64_t>(r) +
                                               red.multiply(static_cast<std::uint64_t>(t), v)));
    }
    t = advance(t, to - from, red);
  };
  // Part j's walked bytes, [from, to) of `a`, of the value v; false when whitespace is refused
  // and found.
  auto walk_part = [&](std::size_t j, std::size_t from, std::size_t to, std::uint64_t v) noexcept {
    if (parts_values[j].walk_spaced) return false;
    const std::int64_t m = red.modulus();
    const std::uint64_t entered = static_cast<std::uint64_t>(r < 0 ? r + m : r);
    const std::uint64_t residue =
        red.reduce(entered + red.multiply(static_cast<std::uint64_t>(t), v));
    const unsigned signs = exit_signs(a.subspan(from, to - from), residue, t, red);
    const bool negative = (signs >> (r < 0 ? 1 : 0) & 1) != 0;
    r = static_cast<std::int32_t>(static_cast<std::int64_t>(residue) - (negative ? m : 0));
    t = advance(t, to - from, red);
    return true;
  };
  for (std::size_t j = parts; j-- > 0;) {
    const std::size_t s = part_at(j);
    const std::size_t e = part_at(j + 1);
    const part_values& v = parts_values[j];
    if (v.walk_from == part_values::none) {
      join(s, e, v.head);
      continue;
    }
    join(s + v.walk_to, e, v.tail);
    if (!walk_part(j, s + v.walk_from, s + v.walk_to, v.walk_value)) return std::nullopt;
    join(s, s + v.walk_from, v.head);
  }
  if (spaces_refused && remtools::find_space(a.data(), front) != front) return std::nullopt;
  r = weigh_from(a.first(front), b, r, t, w);
  return r;
}

}  // namespace

std::int32_t weigh_bytes(std::span<const char> a, std::int32_t b, std::int32_t r,
                         std::int32_t t) noexcept {
  const std::int64_t d = b;
  std::int64_t x = r;
  std::int64_t w = t;
  for (std::size_t i = a.size(); i-- > 0;) {
    x = (remtools::digit_value(a[i]) * w + x) % d;
    w = (w * 10) % d;
  }
  return static_cast<std::int32_t>(x);
}

// Blocks of 512 digits are taken from the end; a long run is weighed in parts over the workers.
std::int32_t weigh_remainder(const remtools::digit_string& a, std::int32_t b,
                             remtools::kernel k) noexcept {
  const std::size_t blocks = a.trailing_digits() / block_digits;
  const std::span<const char> head = a.bytes().first(a.size() - blocks * block_digits);
  const block_weigher weigher(b, k);
  auto weigh_part = [&](std::size_t from, std::size_t to) noexcept {
    return weigher(head.data() + head.size(), from, to);
  };
  const std::uint64_t r = remtools::reduce_in_parts(blocks, block_digits, weigher.red, weigh_part);
  return *weigh_rest(head, b, static_cast<std::int32_t>(r),
                     plain_weight_after(std::uint64_t{blocks} * block_digits, weigher.red), k,
                     false);
}

std::optional<std::int32_t> weigh_digits(std::span<const char> a, std::int32_t b) noexcept {
  return weigh_rest(a, b, 0, 1, remtools::best_kernel(), true);
}

namespace {

// weigh_bytes over the digits of the words, each 19 digits, from r and the weight t: while r is
// negative, block by block from the last through the plain loop (a block of zeros changes
// nothing), then the words before modularly, in parts over the workers.
std::int32_t weigh_word_run(std::span<const std::uint64_t> words, std::int32_t b, std::int32_t r,
                            std::int32_t t, const reducer& red) noexcept {
  using remtools::packed_number;
  const std::uint64_t* w = words.data();
  std::size_t n = words.size();
  std::array<char, packed_number::block_size> scratch;
  for (; r < 0 && n != 0 && t != 0; t = advance(t, packed_number::block_size, red)) {
    n -= packed_number::block_words;
    const std::uint64_t* last = w + n;
    if (std::all_of(last, last + packed_number::block_words,
                    [](std::uint64_t x) { return x == 0; })) {
      continue;
    }
    remtools::unpack_block(last, scratch.data());
    r = weigh_bytes(scratch, b, r, t);
  }
  if (n == 0 || t == 0) return r;
  auto weigh_part = [&](std::size_t from, std::size_t to) noexcept {
    return weigh_words(w + from, to - from, red);
  };
  const std::uint64_t v = remtools::reduce_in_parts(n, packed_number::word_digits, red, weigh_part);
  return static_cast<std::int32_t>(
      red.reduce(static_cast<std::uint64_t>(r) + red.multiply(static_cast<std::uint64_t>(t), v)));
}

}  // namespace

std::int32_t weigh_packed(const remtools::packed_number& a, std::int32_t b) noexcept {
  using remtools::packed_number;
  const reducer red(remtools::magnitude(b));
  const remtools::kernel k = remtools::best_kernel();
  std::int32_t r = *weigh_rest(a.tail(), b, 0, 1, k, false);
  std::int32_t t = plain_weight_after(a.tail().size(), red);
  for (packed_number::run u = a.last_run(); u.count != 0 && t != 0; u = a.run_before(u)) {
    r = u.packed ? weigh_word_run(u.words(), b, r, t, red)
                 : *weigh_rest(u.bytes(), b, r, t, k, false);
    t = advance(t, u.count * packed_number::block_size, red);
  }
  return r;
}

}  // namespace rightrem
