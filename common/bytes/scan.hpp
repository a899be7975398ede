// Finding the bytes of a run that the kernels must treat apart: those that are not decimal
// digits, those of negative value, and the whitespace that ends the number.
#pragma once

#include <cstddef>
#include <cstdint>

namespace remtools {

// Each scan runs the fastest kernel this build and this CPU run, chosen at the first scan; the
// _swar forms are the portable kernels, always built.

// Index of the first byte of [p, p + n) outside '0' ... '9', or n when there is none.
std::size_t find_nondigit(const char* p, std::size_t n) noexcept;
std::size_t find_nondigit_swar(const char* p, std::size_t n) noexcept;

// Count of the '0' ... '9' bytes that end [p, p + n).
std::size_t count_trailing_digits(const char* p, std::size_t n) noexcept;
std::size_t count_trailing_digits_swar(const char* p, std::size_t n) noexcept;

// Index of the first byte of [p, p + n) whose value (digit_value) is negative, a code below '0'
// read as a signed byte: 0 ... 47 and 128 ... 255. n when there is none.
std::size_t find_negative(const char* p, std::size_t n) noexcept;
std::size_t find_negative_swar(const char* p, std::size_t n) noexcept;

// Count of the bytes of non-negative value, codes '0' ... 127, that end [p, p + n).
std::size_t count_trailing_nonnegative(const char* p, std::size_t n) noexcept;
std::size_t count_trailing_nonnegative_swar(const char* p, std::size_t n) noexcept;

// Index of the first whitespace byte (is_space) of [p, p + n), or n when there is none.
std::size_t find_space(const char* p, std::size_t n) noexcept;
std::size_t find_space_swar(const char* p, std::size_t n) noexcept;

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

// The summary of p[from, to): one pass forward to the first byte other than a digit and on to
// the first whitespace, and one back over the digits before that whitespace.
run_summary summarize_run(const char* p, std::size_t from, std::size_t to) noexcept;

}  // namespace remtools
