// A long run of digits reduced in parts over the workers, the parts' remainders combined exactly.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "common/mapping.hpp"
#include "common/parallel.hpp"
#include "common/reducer.hpp"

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

// The same for units that need not be digits, unit i at p + i unit: reduce_checked(from, to)
// gives the value of the units [from, to) as reduce does, or nothing when any of their bytes is
// not a digit; it is asked for at most digit_window_bytes / unit units at once. Each part goes
// through its units a window at a time, so that the bytes come from memory once; empty as soon
// as any window holds a byte that is not a digit, and the other parts then stop at their next
// window. A part done with a mapped file's bytes releases them (file_mapping::release).
inline constexpr std::size_t digit_window_bytes = std::size_t{64} << 10;

template <class ReduceChecked>
std::optional<std::uint64_t> reduce_digits_in_parts(const char* p, std::size_t units,
                                                    std::size_t unit, const reducer& red,
                                                    ReduceChecked& reduce_checked) noexcept {
  const std::size_t window = digit_window_bytes / unit;  // units a window
  const std::uint64_t window_step = red.pow10(std::uint64_t{window} * unit);
  std::atomic<bool> other_byte{false};
  auto reduce_windows = [&](std::size_t from, std::size_t to) noexcept -> std::uint64_t {
    std::uint64_t r = 0;
    for (std::size_t a = from; a < to; a += window) {
      const std::size_t b = to - a < window ? to : a + window;
      const std::optional<std::uint64_t> v =
          other_byte.load(std::memory_order_relaxed) ? std::nullopt : reduce_checked(a, b);
      if (!v) {
        other_byte.store(true, std::memory_order_relaxed);
        return 0;
      }
      const std::uint64_t step = b - a == window ? window_step : red.pow10((b - a) * unit);
      r = red.reduce(red.multiply(r, step) + *v);
    }
    file_mapping::release(p + from * unit, (to - from) * unit);
    return r;
  };
  const std::uint64_t r = reduce_in_parts(units, unit, red, reduce_windows);
  if (other_byte.load()) return std::nullopt;
  return r;
}

}  // namespace remtools
