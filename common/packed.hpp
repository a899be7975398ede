// The number as it arrives through a pipe or a terminal: runs of digits packed into words, the
// rest kept as it came.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "common/buffer.hpp"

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

  // Blocks [0, leading_packed()) and [blocks() - trailing_packed(), blocks()) are packed.
  std::size_t leading_packed() const noexcept { return raw_blocks_ == 0 ? blocks_ : first_raw_; }
  std::size_t trailing_packed() const noexcept {
    return raw_blocks_ == 0 ? blocks_ : blocks_ - 1 - last_raw_;
  }

  // The words of the leading and of the trailing packed blocks, block after block.
  std::span<const std::uint64_t> leading_words() const noexcept {
    return {words_at(0), leading_packed() * block_words};
  }
  std::span<const std::uint64_t> trailing_words() const noexcept {
    const std::size_t n = trailing_packed() * block_words;
    return {words_at(used_ - n * sizeof(std::uint64_t)), n};
  }

  // Visits the blocks one after another, forward or backward, with their bytes as they came.
  class walker {
   public:
    // At block k: counts the raw blocks before it once.
    walker(const packed_number& a, std::size_t k) noexcept;
    // The bytes of the current block, unpacked into `scratch` when it is packed.
    std::span<const char> bytes(std::array<char, block_size>& scratch) const noexcept;
    void next() noexcept;
    void previous() noexcept;

   private:
    const packed_number& a_;
    std::size_t block_;
    std::size_t at_;  // where the current block starts in the store
  };

 private:
  static constexpr std::size_t packed_size = block_words * sizeof(std::uint64_t);

  const std::uint64_t* words_at(std::size_t at) const noexcept {
    return reinterpret_cast<const std::uint64_t*>(store_.data() + at);
  }
  std::size_t kept_size(std::size_t block) const noexcept {
    return is_packed(block) ? packed_size : block_size;
  }
  bool add_block(const char* p, bool digits_only) noexcept;

  byte_buffer store_;  // the blocks, each 64 bytes packed or 152 as it came; both keep 8-byte
                       // alignment
  std::size_t used_ = 0;
  byte_buffer raw_map_buffer_;
  const std::uint64_t* raw_map_ = nullptr;  // bit k set when block k is kept as it came
  std::size_t blocks_ = 0;
  std::size_t raw_blocks_ = 0;
  std::size_t first_raw_ = 0;
  std::size_t last_raw_ = 0;
  std::array<char, block_size> tail_{};  // the bytes of the block that is not yet full
  std::size_t tail_size_ = 0;
};

// The bytes of 8 packed words, 152 digits, into `out`.
void unpack_block(const std::uint64_t* words, char* out) noexcept;

}  // namespace remtools
