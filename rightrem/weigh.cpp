#include "rightrem/weigh.hpp"

#include "common/ascii.hpp"
#include "common/eight_digits.hpp"
#include "common/prefetch.hpp"
#include "common/reducer.hpp"
#if defined(REMTOOLS_HAVE_AVX2)
#include "rightrem/avx2/weigh.hpp"
#endif
#if defined(REMTOOLS_HAVE_NEON)
#include "rightrem/neon/weigh.hpp"
#endif

namespace rightrem {
namespace {

using remtools::reducer;

constexpr std::size_t chunk = 8;              // digits per weighed value
constexpr std::size_t chunks_per_block = 64;  // 64 * 10^8 * 2^31 < 2^64
constexpr std::size_t block = chunk * chunks_per_block;

// Reading backwards defeats the hardware prefetcher; this far ahead the data arrives in time.
constexpr std::ptrdiff_t prefetch_distance = 4096;

using weigh_block = std::uint64_t (*)(const char*, const std::uint64_t*) noexcept;

std::uint64_t weigh_block_swar(const char* p, const std::uint64_t* weights) noexcept {
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < chunks_per_block; ++i, p += chunk) {
    sum += remtools::parse_eight_digits_unrolled(remtools::load_eight_bytes(p)) * weights[i];
  }
  return sum;
}

weigh_block block_kernel(remtools::kernel k) noexcept {
#if defined(REMTOOLS_HAVE_AVX2)
  if (k == remtools::kernel::avx2) return weigh_block_avx2;
#endif
#if defined(REMTOOLS_HAVE_NEON)
  if (k == remtools::kernel::neon) return weigh_block_neon;
#endif
  (void)k;
  return weigh_block_swar;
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

// Blocks of 512 digits are taken from the end. Within a block the chunk at distance j from the
// block's end weighs 10^(8 j) mod m; the block's sum, reduced, then weighs t = 10^(512 k) mod m
// for the k-th block from the end, and t advances by 10^512 mod m per block.
std::int32_t weigh_remainder(const remtools::digit_string& a, std::int32_t b,
                             remtools::kernel k) noexcept {
  const std::span<const char> bytes = a.bytes();
  const std::size_t blocks = a.trailing_digits() / block;
  const reducer red(remtools::magnitude(b));
  const weigh_block weigh = block_kernel(k);

  std::uint64_t weights[chunks_per_block];  // in memory order: the last chunk weighs 1 mod m
  const std::uint64_t chunk_step = red.pow10(chunk);
  std::uint64_t w = red.reduce(1);
  for (std::size_t i = chunks_per_block; i-- > 0;) {
    weights[i] = w;
    w = red.multiply(w, chunk_step);
  }
  const std::uint64_t block_step = w;

  std::uint64_t r = 0;
  std::uint64_t t = red.reduce(1);
  const char* p = bytes.data() + bytes.size();
  for (std::size_t i = 0; i < blocks; ++i) {
    p -= block;
    remtools::prefetch_range(p, -prefetch_distance, block);
    r = red.reduce(red.reduce(weigh(p, weights)) * t + r);
    t = red.multiply(t, block_step);
  }
  // The plain loop's weight after k > 0 digits is 10^k mod |b|; before any digit it is 1.
  const std::int32_t next_weight = blocks == 0 ? 1 : static_cast<std::int32_t>(t);
  return weigh_bytes(bytes.first(bytes.size() - blocks * block), b, static_cast<std::int32_t>(r),
                     next_weight);
}

}  // namespace rightrem
