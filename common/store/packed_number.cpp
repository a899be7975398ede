#include "common/store/packed_number.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

#include "common/arith/eight_digits.hpp"
#include "common/bytes/scan.hpp"

namespace remtools {
namespace {

constexpr std::size_t word_bytes = sizeof(std::uint64_t);

// The value of the 19 digits at p, below 10^19; precondition: all are '0' ... '9'.
inline std::uint64_t parse_nineteen_digits(const char* p) noexcept {
  const std::uint64_t high = parse_eight_digits_unrolled(load_eight_bytes(p));
  const std::uint64_t middle = parse_eight_digits_unrolled(load_eight_bytes(p + 8));
  const auto low =
      static_cast<std::uint64_t>((p[16] - '0') * 100 + (p[17] - '0') * 10 + (p[18] - '0'));
  return (high * 100000000 + middle) * 1000 + low;
}

// Precondition: the 152 bytes at p are all '0' ... '9'.
inline void pack_block_of_digits(const char* p, std::uint64_t* out) noexcept {
  for (std::size_t k = 0; k < packed_number::block_words; ++k)
    out[k] = parse_nineteen_digits(p + k * packed_number::word_digits);
}

}  // namespace

void unpack_block(const std::uint64_t* words, char* out) noexcept {
  for (std::size_t k = 0; k < packed_number::block_words; ++k) {
    std::uint64_t w = words[k];
    for (std::size_t i = packed_number::word_digits; i-- > 0; w /= 10)
      out[k * packed_number::word_digits + i] = static_cast<char>('0' + w % 10);
  }
}

bool packed_number::add_block(const char* p, bool digits_only) noexcept {
  const bool packs = digits_only || find_nondigit(p, block_size) == block_size;
  const std::size_t kept = packs ? packed_size : block_size;
  // The store before the block map: where each is a reservation of address space, the first
  // one made gets most of what is free, and the store is what needs it.
  if (!store_.reserve(used_ + kept)) return false;
  if (!raw_map_buffer_.reserve((blocks_ / 64 + 1) * word_bytes)) return false;
  raw_map_ = reinterpret_cast<const std::uint64_t*>(raw_map_buffer_.data());
  if (packs) {
    pack_block_of_digits(p, reinterpret_cast<std::uint64_t*>(store_.data() + used_));
  } else {
    std::memcpy(store_.data() + used_, p, block_size);
    reinterpret_cast<std::uint64_t*>(raw_map_buffer_.data())[blocks_ / 64] |= std::uint64_t{1}
                                                                              << (blocks_ % 64);
  }
  used_ += kept;
  ++blocks_;
  return true;
}

bool packed_number::append(const char* p, std::size_t n, bool digits_only) noexcept {
  if (tail_size_ != 0) {
    const std::size_t k = std::min(n, block_size - tail_size_);
    std::memcpy(tail_.data() + tail_size_, p, k);
    tail_size_ += k;
    p += k;
    n -= k;
    if (tail_size_ < block_size) return true;
    tail_size_ = 0;
    // Its first bytes came with another call: the hint does not cover them.
    if (!add_block(tail_.data(), false)) return false;
  }
  for (; n >= block_size; p += block_size, n -= block_size) {
    if (!add_block(p, digits_only)) return false;
  }
  std::memcpy(tail_.data(), p, n);
  tail_size_ = n;
  return true;
}

packed_number::run packed_number::run_from(std::size_t k, const char* at) const noexcept {
  if (k >= blocks_) return {k, 0, false, at};
  const bool packed = is_packed(k);
  // Set where a block is kept the other way; past the last block anything may be set.
  const std::uint64_t flip = packed ? 0 : ~std::uint64_t{0};
  std::size_t i = k / 64;
  std::uint64_t other = (raw_map_[i] ^ flip) & (~std::uint64_t{0} << (k % 64));
  while (other == 0 && i < (blocks_ - 1) / 64)
    other = raw_map_[++i] ^ flip;
  const std::size_t end =
      other == 0 ? blocks_
                 : std::min(blocks_, i * 64 + static_cast<std::size_t>(std::countr_zero(other)));
  return {k, end - k, packed, at};
}

packed_number::run packed_number::run_to(std::size_t k, const char* end) const noexcept {
  if (k == 0) return {0, 0, false, end};
  const std::size_t last = k - 1;
  const bool packed = is_packed(last);
  const std::uint64_t flip = packed ? 0 : ~std::uint64_t{0};
  std::size_t i = last / 64;
  std::uint64_t other = (raw_map_[i] ^ flip) & (~std::uint64_t{0} >> (63 - last % 64));
  while (other == 0 && i > 0)
    other = raw_map_[--i] ^ flip;
  const std::size_t first =
      other == 0 ? 0 : i * 64 + 64 - static_cast<std::size_t>(std::countl_zero(other));
  const std::size_t count = k - first;
  return {first, count, packed, end - count * kept_size(packed)};
}

}  // namespace remtools
