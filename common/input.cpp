#include "common/input.hpp"

#include <algorithm>
#include <array>

#include "common/ascii.hpp"
#include "common/modulus.hpp"
#include "common/scan.hpp"

namespace remtools {
namespace {

// Largest single read: what it brings is scanned while it is still in cache.
constexpr std::size_t read_block = std::size_t{1} << 20;

}  // namespace

std::optional<failure> input::read(byte_source& src) noexcept {
  const std::size_t hint = src.remaining_hint();
  if ((hint == 0 || !buffer_.reserve(hint + 1)) && !buffer_.reserve(1)) {
    return failure{fault::out_of_memory};
  }
  bool at_end = false;
  if (auto f = read_number(src, at_end)) return f;
  if (number_.size() == 0) return std::nullopt;
  const std::size_t after =
      static_cast<std::size_t>(number_.bytes().data() - buffer_.data()) + number_.size();
  return read_modulus(src, after, at_end);
}

std::optional<failure> input::read_number(byte_source& src, bool& at_end) noexcept {
  // Appends the next read to the buffer; false with `f` set when it failed.
  std::optional<failure> f;
  const auto fetch = [&]() noexcept -> bool {
    if (filled_ == buffer_.capacity() && !buffer_.reserve(filled_ + 1)) {
      f = failure{fault::out_of_memory};
      return false;
    }
    const std::size_t room = std::min(read_block, buffer_.capacity() - filled_);
    const read_result r = src.read(buffer_.data() + filled_, room);
    if (r.error != 0) {
      f = failure{fault::cannot_read, r.error};
      return false;
    }
    filled_ += r.size;
    at_end = r.size == 0;
    return true;
  };

  // Leading whitespace is dropped as it comes, so it never takes memory.
  std::size_t start = 0;
  for (;;) {
    while (start < filled_ && is_space(buffer_.data()[start]))
      ++start;
    if (start < filled_) break;
    start = filled_ = 0;
    if (!fetch()) return f;
    if (at_end) return std::nullopt;
  }

  std::size_t scanned = start;
  std::size_t first_other = SIZE_MAX;  // first byte that is not a digit
  std::size_t after_other = start;     // just past the last such byte
  std::size_t end = 0;
  for (;;) {
    const char* data = buffer_.data();
    const std::size_t i = scanned + find_nondigit(data + scanned, filled_ - scanned);
    if (i < filled_) {
      if (is_space(data[i])) {
        end = i;
        break;
      }
      first_other = std::min(first_other, i);
      after_other = i + 1;
      scanned = i + 1;
      continue;
    }
    scanned = filled_;
    if (!fetch()) return f;
    if (at_end) {
      end = filled_;
      break;
    }
  }
  const std::size_t leading = std::min(first_other, end) - start;
  number_ = digit_string({buffer_.data() + start, end - start}, leading, end - after_other);
  return std::nullopt;
}

std::optional<failure> input::read_modulus(byte_source& src, std::size_t from,
                                           bool at_end) noexcept {
  modulus_parser parser;
  parser.feed(buffer_.data() + from, buffer_.data() + filled_);
  if (at_end) parser.finish();
  // What follows the number goes through a small buffer of its own: the number's buffer has
  // reached its final size.
  std::array<char, 4096> block;
  while (!parser.decided()) {
    const read_result r = src.read(block.data(), block.size());
    if (r.error != 0) return failure{fault::cannot_read, r.error};
    if (r.size == 0) {
      parser.finish();
    } else {
      parser.feed(block.data(), block.data() + r.size);
    }
  }
  if (auto refusal = parser.refusal()) return refusal;
  modulus_ = parser.value();
  return std::nullopt;
}

}  // namespace remtools
