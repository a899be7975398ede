// A long run of digits split into parts over the workers, the parts' remainders combined exactly.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "common/arith/reducer.hpp"
#include "common/bytes/scan.hpp"
#include "common/bytes/values.hpp"
#include "common/os/mapping.hpp"
#include "common/work/parallel.hpp"

namespace remtools {

// Into how many parts work on `bytes` bytes of the number splits: parts_per_worker for each
// worker, at most most_parts, each at least least_part_bytes(). The workers claim the parts in
// turn, so that one slowed by its memory or by other programs still ends about when the rest
// do. 1 for small inputs and for one worker, which start no thread.
inline constexpr std::size_t parts_per_worker = 8;
inline std::size_t split_parts(std::uint64_t bytes) noexcept {
  const unsigned workers = worker_count();
  if (workers == 1) return 1;
  const std::uint64_t by_size = std::max<std::uint64_t>(1, bytes / least_part_bytes());
  return static_cast<std::size_t>(
      std::min<std::uint64_t>({by_size, std::uint64_t{workers} * parts_per_worker, most_parts}));
}

// Where part i of n units split into `parts` begins; parts differ by at most one unit.
constexpr std::size_t part_begin(std::size_t n, std::size_t parts, std::size_t i) noexcept {
  return n / parts * i + (i < n % parts ? i : n % parts);
}

// The value mod m of `units` consecutive units of `unit` digits each, where reduce(from, to)
// gives that of the units [from, to) as a number of their own: each part's value times
// 10^(digits of the units after it). One thread for a short run.
template <class Reduce>
std::uint64_t reduce_in_parts(std::size_t units, std::size_t unit, const reducer& red,
                              Reduce& reduce) noexcept {
  const std::size_t parts = split_parts(std::uint64_t{units} * unit);
  if (parts == 1) return reduce(std::size_t{0}, units);
  std::array<std::uint64_t, most_parts> value;
  auto reduce_part = [&](std::size_t i) noexcept {
    value[i] = reduce(part_begin(units, parts, i), part_begin(units, parts, i + 1));
  };
  run_parallel(parts, reduce_part);
  std::uint64_t r = 0;
  for (std::size_t i = 0; i < parts; ++i) {
    const std::uint64_t after = units - part_begin(units, parts, i + 1);
    r = red.reduce(red.multiply(value[i], red.pow10(after * unit)) + r);
  }
  return r;
}

// What a part of a number holds for a program's loop to join, at byte offsets into the part:
// the bytes [walk_from, walk_to) that the loop must go through in order, since the remainder's
// sign may change there (from its first byte of negative value to its last, and some bytes on
// the side where the loop goes on, for the sign to settle), and the values mod m, as numbers of
// their own, of its bytes before them (all of them when walk_from is none) and after them.
// Those two values join modularly as long as the remainder is non-negative; `walk_value` is the
// same for the walked bytes (value_of_bytes), which the remainder is congruent to whatever its
// sign. `kept` tells that the part's bytes were not released (file_mapping::release): that is
// for the caller to do. `walk_spaced`, where the caller asked for it, that a walked byte is
// whitespace (is_space): every whitespace byte is of negative value, so it is walked or none is.
struct part_values {
  static constexpr std::size_t none = SIZE_MAX;
  std::size_t walk_from = none;
  std::size_t walk_to = none;
  std::uint64_t head = 0;
  std::uint64_t tail = 0;
  std::uint64_t walk_value = 0;
  bool kept = false;
  bool walk_spaced = false;
};

// The bytes a part goes through at once, so that they come from memory once.
inline constexpr std::size_t digit_window_bytes = std::size_t{64} << 10;
static_assert(digit_window_bytes <= file_mapping::copy_window);

// The units of `unit` bytes in one such window: the most that values_of_part asks its digits and
// values of at once, so that a table for a window holds this many.
constexpr std::size_t units_per_window(std::size_t unit) noexcept {
  return digit_window_bytes / unit;
}

// The part_values of units [from, to), unit i at p + i unit, a window of
// units_per_window(unit) units at a time, with `before` bytes before the first byte of
// negative value and `after` bytes after the last walked too, as far as their windows reach.
// digits(q, k) gives the value of the k units at q when all their bytes are digits, and nothing
// otherwise; values(q, k) the same when none of their bytes has a negative value, value(q, n)
// that of any n such bytes. After two windows in a row that are not digits only, the part goes
// on without the digit check that would fail again; after two in a row with bytes of negative
// value, without the check of values too, until a window has none.
// The windows are read where file_mapping::bytes_at has them, in place or copied; a part done
// with a mapped file's bytes releases them (file_mapping::release), unless `negative_from` is
// not null and at most `part` once the part is done: it is lowered to `part` where the part has
// a byte of negative value, so that the parts from the first such one on keep their bytes for
// a caller that reads them again, as far as the parts before have told by then. Where
// `first_walk_only`, the part ends with the first window that has a byte of negative value: the
// bytes from walk_to on are not read, `tail` and `walk_value` are 0, and it releases nothing.
// Where `spaces`, the walked bytes are looked at for whitespace in the pass that takes their
// value (walk_spaced).
template <class Digits, class Values, class Value>
part_values values_of_part(const char* p, std::size_t from, std::size_t to, std::size_t unit,
                           const reducer& red, const Digits& digits, const Values& values,
                           const Value& value, std::size_t before, std::size_t after,
                           std::size_t part = 0, std::atomic<std::size_t>* negative_from = nullptr,
                           bool first_walk_only = false, bool spaces = false) noexcept {
  // The walked bytes' value; the bytes of the windows between them, as of their tails, are of
  // non-negative value and so no whitespace.
  const auto walked_value = [&](const char* q, std::size_t n, part_values& v) noexcept {
    return spaces ? spaced_value_of_bytes_fastest(q, n, red, v.walk_spaced)
                  : value_of_bytes_fastest(q, n, red);
  };
  const std::size_t per_window = units_per_window(unit);
  const std::uint64_t window_step = red.pow10(std::uint64_t{per_window} * unit);
  const char* const start = p + from * unit;
  const char* const end = p + to * unit;
  part_values v;
  int failed_checks = 0;        // of the digit checks of the last windows
  int failed_value_checks = 0;  // of their checks of values
  for (std::size_t a = from; a < to; a += per_window) {
    const std::size_t k = to - a < per_window ? to - a : per_window;
    const std::size_t n = k * unit;
    const std::size_t at = (a - from) * unit;
    const char* const q = file_mapping::bytes_at(start + at, n, end);
    std::uint64_t& into = v.walk_from == part_values::none ? v.head : v.tail;
    const std::uint64_t step = k == per_window ? window_step : red.pow10(n);
    if (failed_checks < 2) {
      if (const std::optional<std::uint64_t> w = digits(q, k)) {
        into = red.reduce(red.multiply(into, step) + *w);
        failed_checks = 0;
        continue;
      }
      ++failed_checks;
    }
    if (failed_value_checks < 2) {
      if (const std::optional<std::uint64_t> w = values(q, k)) {
        into = red.reduce(red.multiply(into, step) + *w);
        failed_value_checks = 0;
        continue;
      }
      ++failed_value_checks;
    }
    const std::size_t first = find_negative(q, n);
    if (first == n) {
      into = red.reduce(red.multiply(into, step) + value(q, n));
      failed_value_checks = 0;
      continue;
    }
    const std::size_t last = n - 1 - count_trailing_nonnegative(q, n);
    const std::size_t on = last + 1 + (n - 1 - last < after ? n - 1 - last : after);
    if (v.walk_from == part_values::none) {
      const std::size_t lead = first - (first < before ? first : before);
      v.head = red.reduce(red.multiply(v.head, red.pow10(lead)) + value(q, lead));
      v.walk_from = at + lead;
      // A caller that walks the bytes in order has no use for their value.
      if (!first_walk_only) v.walk_value = walked_value(q + lead, on - lead, v);
    } else {
      // The walk so far, the tail's bytes since it ([walk_to, at)), this window's up to `on`.
      const std::uint64_t since = red.pow10(on);
      const std::uint64_t walked = red.multiply(v.walk_value, red.pow10(at - v.walk_to + on));
      v.walk_value = red.reduce(walked + red.multiply(v.tail, since) + walked_value(q, on, v));
    }
    v.walk_to = at + on;
    if (first_walk_only) return v;
    v.tail = value(q + on, n - on);
  }
  if (first_walk_only) return v;
  if (negative_from != nullptr) {
    if (v.walk_from != part_values::none) {
      std::size_t seen = negative_from->load(std::memory_order_relaxed);
      while (part < seen &&
             !negative_from->compare_exchange_weak(seen, part, std::memory_order_relaxed)) {
      }
    }
    v.kept = negative_from->load(std::memory_order_relaxed) <= part;
    if (v.kept) return v;
  }
  file_mapping::release(start, (to - from) * unit);
  return v;
}

// The part_values of units [0, units), unit i at p + i unit, split into parts as
// reduce_in_parts splits (part i is units [part_begin(units, parts, i), part_begin(units,
// parts, i + 1))), each on a worker; returns the number of parts. Where `keep_negative`, the
// parts from the first with a byte of negative value on keep their bytes, as values_of_part
// tells, for the caller to release; where `spaces`, the walked bytes are looked at for
// whitespace (part_values::walk_spaced).
template <class Digits, class Values, class Value>
std::size_t values_in_parts(const char* p, std::size_t units, std::size_t unit, const reducer& red,
                            const Digits& digits, const Values& values, const Value& value,
                            std::size_t before, std::size_t after,
                            std::array<part_values, most_parts>& out, bool keep_negative = false,
                            bool spaces = false) noexcept {
  const std::size_t parts = split_parts(std::uint64_t{units} * unit);
  std::atomic<std::size_t> negative_from{most_parts};
  std::atomic<std::size_t>* const keep = keep_negative ? &negative_from : nullptr;
  if (parts == 1) {
    out[0] = values_of_part(p, 0, units, unit, red, digits, values, value, before, after, 0, keep,
                            false, spaces);
    return 1;
  }
  auto one_part = [&](std::size_t i) noexcept {
    out[i] = values_of_part(p, part_begin(units, parts, i), part_begin(units, parts, i + 1), unit,
                            red, digits, values, value, before, after, i, keep, false, spaces);
  };
  run_parallel(parts, one_part);
  return parts;
}

}  // namespace remtools
