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

// Follows the number through its bytes as they arrive, counting its runs of digits.
class number_scan {
 public:
  explicit number_scan(std::size_t start) noexcept
      : start_(start), scanned_(start), after_other_(start) {}

  // Scans data[.., filled); true with `end` set when whitespace ended the number.
  bool advance(const char* data, std::size_t filled, std::size_t& end) noexcept {
    while (scanned_ < filled) {
      const std::size_t i = scanned_ + find_nondigit(data + scanned_, filled - scanned_);
      if (i == filled) break;
      if (is_space(data[i])) {
        end = i;
        return true;
      }
      first_other_ = std::min(first_other_, i);
      after_other_ = i + 1;
      scanned_ = i + 1;
    }
    scanned_ = filled;
    return false;
  }

  // The number, once it has ended at `end`.
  digit_string number(const char* data, std::size_t end) const noexcept {
    return {
        {data + start_, end - start_}, std::min(first_other_, end) - start_, end - after_other_};
  }

 private:
  std::size_t start_;
  std::size_t scanned_;
  std::size_t first_other_ = SIZE_MAX;  // the first byte that is not a digit
  std::size_t after_other_;             // just past the last such byte
};

// Feeds [p, end) to `parser`; once it has decided, gives the unused rest back to `src`.
void feed_read_bytes(modulus_parser& parser, byte_source& src, const char* p,
                     const char* end) noexcept {
  const char* stop = parser.feed(p, end);
  if (parser.decided()) src.reposition(-static_cast<std::int64_t>(end - stop));
}

std::size_t skip_space(const char* data, std::size_t i, std::size_t n) noexcept {
  while (i < n && is_space(data[i]))
    ++i;
  return i;
}

}  // namespace

std::optional<failure> input::read(byte_source& src) noexcept {
  if (file_mapping m = src.map_remaining(); !m.empty()) {
    bool fell_back = false;
    auto f = read_mapped(src, std::move(m), fell_back);
    if (!fell_back) return f;
  }
  return read_buffered(src);
}

// The whole number must end inside the mapping. If it does not, the file has no modulus or has
// grown since it was mapped; the buffered path then reads it from the same position.
std::optional<failure> input::read_mapped(byte_source& src, file_mapping m,
                                          bool& fell_back) noexcept {
  const char* data = m.data();
  const std::size_t size = m.size();
  modulus_parser parser;
  std::size_t used = 0;
  bool ended = false;
  auto scan = [&]() noexcept -> std::size_t {
    const std::size_t start = skip_space(data, 0, size);
    if (start == size) return 0;
    number_scan s(start);
    std::size_t end = 0;
    if (!s.advance(data, size, end)) return 0;
    number_ = s.number(data, end);
    used = static_cast<std::size_t>(parser.feed(data + end, data + size) - data);
    ended = true;
    return used;
  };
  if (const int e = m.guard(scan)) return failure{fault::cannot_read, e};
  if (!ended) {
    number_ = {};
    fell_back = true;
    return std::nullopt;
  }
  mapping_ = std::move(m);
  mapped_used_ = used;
  src.reposition(static_cast<std::int64_t>(used));
  return finish_modulus(src, parser);
}

std::optional<failure> input::read_buffered(byte_source& src) noexcept {
  const std::size_t hint = src.remaining_hint();
  if ((hint == 0 || !buffer_.reserve(hint + 1)) && !buffer_.reserve(1)) {
    return failure{fault::out_of_memory};
  }
  std::size_t filled = 0;
  bool at_end = false;
  std::optional<failure> f;
  // Appends the next read to the buffer; false with `f` set when that failed.
  const auto fetch = [&]() noexcept -> bool {
    if (filled == buffer_.capacity() && !buffer_.reserve(filled + 1)) {
      f = failure{fault::out_of_memory};
      return false;
    }
    const std::size_t room = std::min(read_block, buffer_.capacity() - filled);
    const read_result r = src.read(buffer_.data() + filled, room);
    if (r.error != 0) {
      f = failure{fault::cannot_read, r.error};
      return false;
    }
    filled += r.size;
    at_end = r.size == 0;
    return true;
  };

  // Leading whitespace is dropped as it comes, so it never takes memory.
  std::size_t start = 0;
  while ((start = skip_space(buffer_.data(), start, filled)) == filled) {
    start = filled = 0;
    if (!fetch()) return f;
    if (at_end) return std::nullopt;
  }

  number_scan s(start);
  std::size_t end = 0;
  while (!s.advance(buffer_.data(), filled, end)) {
    if (!fetch()) return f;
    if (at_end) {
      end = filled;
      break;
    }
  }
  number_ = s.number(buffer_.data(), end);

  modulus_parser parser;
  feed_read_bytes(parser, src, buffer_.data() + end, buffer_.data() + filled);
  if (at_end) parser.finish();
  return finish_modulus(src, parser);
}

// Reads on until `parser` has decided. What follows the number goes through a small buffer
// of its own: the number's storage has reached its final size.
std::optional<failure> input::finish_modulus(byte_source& src, modulus_parser& parser) noexcept {
  std::array<char, 4096> block;
  while (!parser.decided()) {
    const read_result r = src.read(block.data(), block.size());
    if (r.error != 0) return failure{fault::cannot_read, r.error};
    if (r.size == 0) {
      parser.finish();
      break;
    }
    feed_read_bytes(parser, src, block.data(), block.data() + r.size);
  }
  if (auto refusal = parser.refusal()) return refusal;
  modulus_ = parser.value();
  return std::nullopt;
}

std::optional<failure> input::run(loop f, std::int32_t& r) const noexcept {
  auto body = [&]() noexcept -> std::size_t {
    r = f(number_, modulus_);
    return mapped_used_;
  };
  if (const int e = mapping_.guard(body)) return failure{fault::cannot_read, e};
  return std::nullopt;
}

}  // namespace remtools
