#include "common/read/mapped_number.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>

#include "common/bytes/scan.hpp"
#include "common/read/modulus.hpp"
#include "common/read/steps.hpp"
#include "common/work/parallel.hpp"

namespace remtools {
namespace {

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

}  // namespace

mapped_read read_mapped(byte_source& src, file_mapping m) noexcept {
  modulus_parser parser;
  std::size_t used = 0;
  bool ended = false;
  mapped_number::extent number;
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
    number = {start, s.end - start, runs.leading, runs.trailing};
    used = static_cast<std::size_t>(parser.feed(data + s.end, data + size) - data);
    ended = true;
    return used;
  };
  if (const int e = m.guard(scan)) return failure{fault::cannot_read, e};
  if (!ended) return fell_back{};
  src.reposition(static_cast<std::int64_t>(used));
  const modulus_outcome modulus = finish_modulus(src, parser);
  return number_in_mapping{mapped_number(std::move(m), used, number), modulus};
}

std::optional<failure> mapped_number::over_number(void (*fn)(void*, const digit_string&) noexcept,
                                                  void* arg) const noexcept {
  auto body = [&](std::span<const char> bytes) noexcept -> std::size_t {
    fn(arg, number_.in(bytes));
    return used_;
  };
  if (const int e = mapping_.guard(body)) return failure{fault::cannot_read, e};
  return std::nullopt;
}

}  // namespace remtools
