// Finding the first byte of a run that is not a decimal digit.
#pragma once

#include <cstddef>
#include <cstdint>

namespace remtools {

// Index of the first byte of [p, p + n) outside '0' ... '9', or n when there is none.
// Picks the fastest kernel this build and this CPU run.
std::size_t find_nondigit(const char* p, std::size_t n) noexcept;

// The portable kernel, always built.
std::size_t find_nondigit_swar(const char* p, std::size_t n) noexcept;

// Count of the '0' ... '9' bytes that end [p, p + n).
std::size_t count_trailing_digits(const char* p, std::size_t n) noexcept;

// What a stretch of the number's bytes holds, at indices into the bytes scanned: where
// whitespace first ends the number, and the first and the last byte before that which is not a
// digit. Summaries of consecutive stretches combine, so that a long number can be scanned in
// pieces as it arrives, or by several threads at once.
struct run_summary {
  static constexpr std::size_t none = SIZE_MAX;
  std::size_t end = none;
  std::size_t first_other = none;
  std::size_t last_other = none;

  // This stretch followed by `next`; precondition: end == none.
  void append(const run_summary& next) noexcept {
    if (first_other == none) first_other = next.first_other;
    if (next.last_other != none) last_other = next.last_other;
    end = next.end;
  }
};

// The summary of p[from, to).
run_summary summarize_run(const char* p, std::size_t from, std::size_t to) noexcept;

}  // namespace remtools
