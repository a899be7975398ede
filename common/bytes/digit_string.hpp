// The number as the programs see it: its bytes, and how far the digits run from each end.
#pragma once

#include <cstddef>
#include <span>

#include "common/bytes/scan.hpp"

namespace remtools {

// The fast kernels take only bytes '0' ... '9': leftrem the leading run, rightrem the trailing
// one. The reader counts both runs while the bytes arrive, so no second pass is needed.
class digit_string {
 public:
  constexpr digit_string() noexcept = default;

  // Precondition: `leading` and `trailing` are the exact run lengths of `bytes`.
  constexpr digit_string(std::span<const char> bytes, std::size_t leading,
                         std::size_t trailing) noexcept
      : bytes_(bytes), leading_(leading), trailing_(trailing) {}

  // Counts the runs of arbitrary bytes.
  static digit_string classify(std::span<const char> bytes) noexcept {
    return {bytes, find_nondigit(bytes.data(), bytes.size()),
            count_trailing_digits(bytes.data(), bytes.size())};
  }

  constexpr std::span<const char> bytes() const noexcept { return bytes_; }
  constexpr std::size_t size() const noexcept { return bytes_.size(); }
  // Number of '0' ... '9' bytes before the first other byte.
  constexpr std::size_t leading_digits() const noexcept { return leading_; }
  // Number of '0' ... '9' bytes after the last other byte.
  constexpr std::size_t trailing_digits() const noexcept { return trailing_; }

 private:
  std::span<const char> bytes_{};
  std::size_t leading_ = 0;
  std::size_t trailing_ = 0;
};

}  // namespace remtools
