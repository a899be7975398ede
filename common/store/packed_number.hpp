// The number as it arrives through a pipe or a terminal: runs of digits packed into words, the
// rest kept as it came.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "common/os/buffer.hpp"

namespace remtools {

// The number's bytes are cut into blocks of 152 from its first byte. A block of digits only is
// kept as 8 words, each the value of 19 consecutive digits (below 10^19), the most significant
// first: 0.42 bytes per digit. A block that holds any other byte is kept as it came, and so is
// the tail, the last size() % 152 bytes. The blocks follow each other in one store, so that
// the one reservation of address space that a store may need serves both kinds.
class packed_number {
 public:
  static constexpr std::size_t word_digits = 19;
  static constexpr std::size_t block_words = 8;
  static constexpr std::size_t block_size = word_digits * block_words;

  packed_number() noexcept = default;
  packed_number(const packed_number&) = delete;
  packed_number& operator=(const packed_number&) = delete;

  // Appends bytes of the number; `digits_only` may say that all of them are '0' ... '9'.
  // False when memory ran out; the number is then unusable.
  bool append(const char* p, std::size_t n, bool digits_only = false) noexcept;

  std::uint64_t size() const noexcept { return blocks_ * block_size + tail_size_; }
  std::size_t blocks() const noexcept { return blocks_; }
  bool is_packed(std::size_t block) const noexcept {
    return (raw_map_[block / 64] >> (block % 64) & 1) == 0;
  }
  std::span<const char> tail() const noexcept { return {tail_.data(), tail_size_}; }

  // A run: the blocks [first, first + count), all packed or all kept as they came, which follow
  // each other in the store: a packed run is count * 8 words, a run kept as it came
  // count * 152 bytes. A run of count 0 ends the walk.
  struct run {
    std::size_t first = 0;
    std::size_t count = 0;
    bool packed = false;
    const char* at = nullptr;  // where the run starts in the store

    // The words of a packed run, the bytes of a run kept as it came.
    std::span<const std::uint64_t> words() const noexcept {
      return {reinterpret_cast<const std::uint64_t*>(at), count * block_words};
    }
    std::span<const char> bytes() const noexcept { return {at, count * block_size}; }
  };

  // The runs as long as they go, from the first block forward or from the last backward: each
  // run ends where the next one starts, at a block kept the other way.
  run first_run() const noexcept { return run_from(0, store_.data()); }
  run run_after(const run& u) const noexcept {
    return run_from(u.first + u.count, u.at + u.count * kept_size(u.packed));
  }
  run last_run() const noexcept { return run_to(blocks_, store_.data() + used_); }
  run run_before(const run& u) const noexcept { return run_to(u.first, u.at); }

 private:
  static constexpr std::size_t packed_size = block_words * sizeof(std::uint64_t);

  static constexpr std::size_t kept_size(bool packed) noexcept {
    return packed ? packed_size : block_size;
  }
  // The run that starts at block k, stored at `at`, and the one that ends before block k,
  // whose end is stored at `end`.
  run run_from(std::size_t k, const char* at) const noexcept;
  run run_to(std::size_t k, const char* end) const noexcept;
  bool add_block(const char* p, bool digits_only) noexcept;

  byte_buffer store_;  // the blocks, each 64 bytes packed or 152 as it came; both keep 8-byte
                       // alignment
  std::size_t used_ = 0;
  byte_buffer raw_map_buffer_;
  const std::uint64_t* raw_map_ = nullptr;  // bit k set when block k is kept as it came
  std::size_t blocks_ = 0;
  std::array<char, block_size> tail_{};  // the bytes of the block that is not yet full
  std::size_t tail_size_ = 0;
};

// The bytes of 8 packed words, 152 digits, into `out`.
void unpack_block(const std::uint64_t* words, char* out) noexcept;

}  // namespace remtools
