// A long run of digits reduced in parts over the workers, the parts' remainders combined exactly.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "common/mapping.hpp"
#include "common/parallel.hpp"
#include "common/reducer.hpp"
#include "common/scan.hpp"

namespace remtools {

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
// its first and its last byte of negative value (digit_value), and the values mod m, as numbers
// of their own, of its bytes before the first (all of them when there is none) and of those
// after the last. Between those two bytes the loop must go through the bytes in order, since
// the remainder's sign may change there; everywhere else the values join modularly as long as
// the remainder is non-negative.
struct part_values {
  static constexpr std::size_t none = SIZE_MAX;
  std::size_t first_negative = none;
  std::size_t last_negative = none;
  std::uint64_t head = 0;
  std::uint64_t tail = 0;
};

// The bytes a part goes through at once, so that they come from memory once.
inline constexpr std::size_t digit_window_bytes = std::size_t{64} << 10;

// The part_values of units [from, to), unit i at p + i unit, a window of
// digit_window_bytes / unit units at a time: checked(q, k) gives the value of the k units at q
// when none of their bytes has a negative value, and nothing otherwise; value(q, n) gives that
// of n bytes at q, none of negative value, for any n. A part done with a mapped file's bytes
// releases them (file_mapping::release).
template <class Checked, class Value>
part_values values_of_part(const char* p, std::size_t from, std::size_t to, std::size_t unit,
                           const reducer& red, const Checked& checked,
                           const Value& value) noexcept {
  const std::size_t window = digit_window_bytes / unit;
  const std::uint64_t window_step = red.pow10(std::uint64_t{window} * unit);
  const char* const start = p + from * unit;
  part_values v;
  for (std::size_t a = from; a < to; a += window) {
    const std::size_t k = to - a < window ? to - a : window;
    const char* q = p + a * unit;
    const std::size_t n = k * unit;
    if (const std::optional<std::uint64_t> w = checked(q, k)) {
      std::uint64_t& into = v.first_negative == part_values::none ? v.head : v.tail;
      into = red.reduce(red.multiply(into, k == window ? window_step : red.pow10(n)) + *w);
      continue;
    }
    const std::size_t first = find_negative(q, n);
    const std::size_t last = n - 1 - count_trailing_nonnegative(q, n);
    const auto at = static_cast<std::size_t>(q - start);
    if (v.first_negative == part_values::none) {
      v.head = red.reduce(red.multiply(v.head, red.pow10(first)) + value(q, first));
      v.first_negative = at + first;
    }
    v.last_negative = at + last;
    v.tail = value(q + last + 1, n - last - 1);
  }
  file_mapping::release(start, (to - from) * unit);
  return v;
}

// The part_values of units [0, units), unit i at p + i unit, split into parts as
// reduce_in_parts splits (part i is units [part_begin(units, parts, i), part_begin(units,
// parts, i + 1))), each on a worker; returns the number of parts.
template <class Checked, class Value>
std::size_t values_in_parts(const char* p, std::size_t units, std::size_t unit, const reducer& red,
                            const Checked& checked, const Value& value,
                            std::array<part_values, most_parts>& values) noexcept {
  const std::size_t parts = split_parts(std::uint64_t{units} * unit);
  if (parts == 1) {
    values[0] = values_of_part(p, 0, units, unit, red, checked, value);
    return 1;
  }
  auto one_part = [&](std::size_t i) noexcept {
    values[i] = values_of_part(p, part_begin(units, parts, i), part_begin(units, parts, i + 1),
                               unit, red, checked, value);
  };
  run_parallel(parts, one_part);
  return parts;
}

}  // namespace remtools
