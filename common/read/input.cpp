#include "common/read/input.hpp"

#include <algorithm>
#include <array>
#include <atomic>

#include "common/bytes/ascii.hpp"
#include "common/bytes/scan.hpp"
#include "common/os/aligned_bytes.hpp"
#include "common/read/modulus.hpp"
#include "common/store/packing_thread.hpp"
#include "common/work/parallel.hpp"

namespace remtools {
namespace {

// Largest single read: what it brings is scanned while it is still in cache.
constexpr std::size_t read_block = std::size_t{1} << 20;

// The most stretches a mapped number's scan is split into.
constexpr std::size_t max_stretches = 1024;

// The runs of the number that starts at byte `start` and ends as `s` says.
struct number_runs {
  std::size_t leading;
  std::size_t trailing;
};
number_runs runs_of(std::size_t start, const run_summary& s) noexcept {
  const std::size_t first_other = s.first_other == run_summary::none ? s.end : s.first_other;
  const std::size_t after_other = s.last_other == run_summary::none ? start : s.last_other + 1;
  return {first_other - start, s.end - after_other};
}

// Summarizes data[start, size): the first stretch on this thread alone, in case the number is
// short, and the rest split over the workers, which take the stretches in order and stop past
// the one where the number ends. A stretch is at least a quarter of the least part that pays
// for a thread: the scan is about four times as fast as the kernels.
run_summary summarize_mapped(const char* data, std::size_t start, std::size_t size) noexcept {
  const std::size_t alone = least_part_bytes() / 4;
  const std::size_t head_end = size - start > alone ? start + alone : size;
  run_summary total = summarize_run(data, start, head_end);
  if (total.end != run_summary::none || head_end == size) return total;

  const std::size_t rest = size - head_end;
  const std::size_t stretch = std::max(alone, (rest + max_stretches - 1) / max_stretches);
  const std::size_t n = (rest + stretch - 1) / stretch;
  std::array<run_summary, max_stretches> parts;
  std::atomic<std::size_t> ending{n};  // the first stretch known to hold the end
  auto scan = [&](std::size_t i) noexcept {
    if (i > ending.load(std::memory_order_relaxed)) return;
    const std::size_t from = head_end + i * stretch;
    parts[i] = summarize_run(data, from, std::min(from + stretch, size));
    if (parts[i].end == run_summary::none) return;
    for (std::size_t e = ending.load(); i < e && !ending.compare_exchange_weak(e, i);) {
    }
  };
  run_parallel(n, scan);
  const std::size_t last = std::min(ending.load(), n - 1);
  for (std::size_t i = 0; i <= last; ++i)
    total.append(parts[i]);
  return total;
}

// Feeds [p, end) to `parser`; once it has decided, gives the unused rest back to `src`.
void feed_read_bytes(modulus_parser& parser, byte_source& src, const char* p,
                     const char* end) noexcept {
  const char* stop = parser.feed(p, end);
  if (parser.decided()) src.reposition(-static_cast<std::int64_t>(end - stop));
}

// Whether the input ends where `src` stands, `moved` bytes past where it stood; if not, `src`
// goes back there.
bool ends_here(byte_source& src, std::size_t moved) noexcept {
  char c;
  const read_result r = src.read(&c, 1);
  if (r.error == 0 && r.size == 0) return true;
  src.reposition(-static_cast<std::int64_t>(moved + r.size));
  return false;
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
  return read_packed(src);
}

// The whole number must end inside the mapping. If it does not, the file has no modulus or has
// grown since it was mapped; the buffered path then reads it from the same position.
std::optional<failure> input::read_mapped(byte_source& src, file_mapping m,
                                          bool& fell_back) noexcept {
  modulus_parser parser;
  std::size_t used = 0;
  bool ended = false;
  auto scan = [&](std::span<const char> bytes) noexcept -> std::size_t {
    const char* const data = bytes.data();
    const std::size_t size = bytes.size();
    // Falling back is decided by all the bytes: a cut that left zero bytes in the place of
    // the number's end is a read failure, not a number that runs on.
    const std::size_t start = skip_space(data, 0, size);
    if (start == size) return size;
    const run_summary s = summarize_mapped(data, start, size);
    if (s.end == run_summary::none) return size;
    const number_runs runs = runs_of(start, s);
    mapped_number_ = {start, s.end - start, runs.leading, runs.trailing};
    used = static_cast<std::size_t>(parser.feed(data + s.end, data + size) - data);
    ended = true;
    return used;
  };
  if (const int e = m.guard(scan)) return failure{fault::cannot_read, e};
  if (!ended) {
    mapped_number_ = {};
    fell_back = true;
    return std::nullopt;
  }
  mapping_ = std::move(m);
  mapped_used_ = used;
  src.reposition(static_cast<std::int64_t>(used));
  return finish_modulus(src, parser);
}

std::optional<failure> input::read_and_run(byte_source& src, const method& m,
                                           std::int32_t& r) noexcept {
  if (m.over_digits != nullptr) {
    if (const file_mapping mapping = src.map_remaining(); !mapping.empty()) {
      std::optional<failure> f;
      if (read_in_one_pass(src, mapping, m, r, f)) return f;
    }
  }
  if (auto f = read(src)) return f;
  return run(m, r);
}

// True when done, with `f` set on a failure. The file's last 4 KiB must hold, from its end back,
// any whitespace, a modulus, whitespace and the number's last byte; the number is then what
// lies before, if it holds no whitespace, which m.over_digits tells as it goes. A modulus that
// runs to the mapping's end is decided by the end of the file, as the two passes would find it:
// a read there must bring nothing. A long number whose pages cost more to map than to copy is
// read by the loop's parts from copies of it instead (file_mapping::take_copied), with the same
// outcome.
bool input::read_in_one_pass(byte_source& src, const file_mapping& m, const method& way,
                             std::int32_t& r, std::optional<failure>& f) noexcept {
  modulus_parser parser;
  std::size_t used = 0;
  bool to_the_end = false;  // the modulus runs to the mapping's end
  std::optional<std::int32_t> result;
  auto one_pass = [&](std::span<const char> bytes) noexcept -> std::size_t {
    const char* const data = bytes.data();
    const std::size_t size = bytes.size();
    const std::size_t lowest = size > 4096 ? size - 4096 : 0;
    std::size_t i = size;
    const auto back_over = [&](bool space) noexcept {
      while (i > lowest && is_space(data[i - 1]) == space)
        --i;
      return i > lowest;
    };
    // Another shape: the two passes take the file as they find it, in guards of their own.
    if (!back_over(true) || !back_over(false) || !back_over(true)) return 0;
    const std::size_t end = i;
    const char* stop = parser.feed(data + end, data + size);
    if (!parser.decided()) {
      parser.finish();
      to_the_end = true;
    }
    if (parser.refusal()) return 0;
    used = static_cast<std::size_t>(stop - data);
    const std::size_t start = skip_space(data, 0, end);
    if (file_mapping::copying_pays({data + start, end - start}, worker_count())) {
      file_mapping::take_copied();
    }
    result = way.over_digits({data + start, end - start}, parser.value());
    return used;  // whatever the outcome, it was decided by these bytes
  };
  if (const int e = m.guard(one_pass)) {
    f = failure{fault::cannot_read, e};
    return true;
  }
  if (!result) return false;
  src.reposition(static_cast<std::int64_t>(used));
  if (to_the_end && !ends_here(src, used)) return false;
  r = *result;
  modulus_ = parser.value();
  return true;
}

std::optional<failure> input::read_packed(byte_source& src) noexcept {
  // One block of fixed size for what arrives; the packed store is the only thing that grows.
  const std::size_t hint = src.remaining_hint();
  const std::size_t room = hint != 0 && hint < read_block ? hint + 1 : read_block;
  const aligned_bytes block = make_aligned_bytes(room);
  if (!block) return failure{fault::out_of_memory};
  char* const data = block.get();
  std::size_t filled = 0;
  // Reads the next block; false with `f` set when that failed, `filled` 0 at the end.
  std::optional<failure> f;
  const auto fetch = [&]() noexcept -> bool {
    const read_result r = src.read(data, room);
    filled = r.size;
    if (r.error != 0) f = failure{fault::cannot_read, r.error};
    return r.error == 0;
  };

  // Leading whitespace is dropped as it comes.
  std::size_t start = 0;
  do {
    if (!fetch()) return f;
    if (filled == 0) return std::nullopt;
  } while ((start = skip_space(data, 0, filled)) == filled);

  // Each block is packed while it is still in cache. A number that outgrows the first part is
  // packed from then on by a thread of its own while this one reads on.
  const std::size_t alone = std::clamp<std::size_t>(least_part_bytes() / 4, 1, read_block);
  bool may_split = worker_count() >= 2;
  packing_thread packer(packed_);
  run_summary s;
  for (;;) {
    s = summarize_run(data, start, filled);
    const std::size_t end = s.end == run_summary::none ? filled : s.end;
    if (!packed_.append(data + start, end - start, s.first_other == run_summary::none)) {
      return failure{fault::out_of_memory};
    }
    if (s.end != run_summary::none) break;
    if (may_split && packed_.size() >= alone) {
      may_split = false;
      if (packer.start(alone)) return read_behind(src, packer);
    }
    if (!fetch()) return f;
    if (filled == 0) return modulus_after(src, data, data, true);
    start = 0;
  }
  return modulus_after(src, data + s.end, data + filled, false);
}

// The number has not ended yet. Each of the packer's buffers is filled by as many reads as it
// takes, each scanned for the number's end while it is in cache, and handed over once full or
// once the input has decided; the outcome is what packing on this thread would have given.
std::optional<failure> input::read_behind(byte_source& src, packing_thread& packer) noexcept {
  const std::size_t size = packer.slot_size();
  char* data = nullptr;
  std::size_t filled = 0;
  run_summary s;
  std::optional<failure> f;
  bool at_end = false;  // the input ended with the number
  while (s.end == run_summary::none && !at_end && !f && !packer.failed()) {
    data = packer.slot();
    filled = 0;
    s = {};
    while (filled < size && s.end == run_summary::none) {
      const read_result r = src.read(data + filled, size - filled);
      if (r.error != 0) {
        f = failure{fault::cannot_read, r.error};
        break;
      }
      if (r.size == 0) {
        at_end = true;
        break;
      }
      s.append(summarize_run(data, filled, filled + r.size));
      filled += r.size;
    }
    packer.hand_over(s.end == run_summary::none ? filled : s.end,
                     s.first_other == run_summary::none);
  }
  // Memory that ran out for bytes read before a failed read is the failure to tell.
  if (!packer.finish()) return failure{fault::out_of_memory};
  if (f) return f;
  if (at_end) return modulus_after(src, data, data, true);
  return modulus_after(src, data + s.end, data + filled, false);
}

// The modulus from [p, end), the rest of the number's last read, and on from `src`;
// `at_end` when the input ended with the number.
std::optional<failure> input::modulus_after(byte_source& src, const char* p, const char* end,
                                            bool at_end) noexcept {
  modulus_parser parser;
  if (at_end) {
    parser.finish();
  } else {
    feed_read_bytes(parser, src, p, end);
  }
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

std::optional<failure> input::run(const method& m, std::int32_t& r) const noexcept {
  if (!is_mapped()) {
    r = m.over_packed(packed_, modulus_);
    return std::nullopt;
  }
  auto body = [&](const digit_string& number) noexcept { r = m.over_bytes(number, modulus_); };
  return over_mapped_number(body);
}

std::optional<failure> input::over_mapped_number(void (*fn)(void*, const digit_string&) noexcept,
                                                 void* arg) const noexcept {
  auto body = [&](std::span<const char> bytes) noexcept -> std::size_t {
    fn(arg, mapped_number_.in(bytes));
    return mapped_used_;
  };
  if (const int e = mapping_.guard(body)) return failure{fault::cannot_read, e};
  return std::nullopt;
}

}  // namespace remtools
