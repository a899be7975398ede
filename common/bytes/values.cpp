/*
 * Maps a kernel to a function pointer, AVX2 or portable, and runs the best one through a pointer
 * kept in a function-local static.
 */
#include "common/bytes/values.hpp"

#include "common/arith/byte_values.hpp"
#include "common/bytes/avx2/values.hpp"
#include "common/bytes/scan.hpp"

namespace remtools {
namespace {

std::uint64_t spaced_value_of_bytes_swar(const char* p, std::size_t n, const reducer& red,
                                         bool& spaced) noexcept {
  // A flag already set stays set and skips the scan; otherwise this costs a second pass over the
  // bytes.
  spaced = spaced || find_space_swar(p, n) != n;
  return value_of_bytes(p, n, red);
}

}  // namespace

value_kernel value_of_bytes_by(kernel k) noexcept {
  // Without AVX2 in the build this branch is discarded, so the AVX2 function needs no definition
  // at link time.
  if constexpr (kernel_built(kernel::avx2)) {
    if (k == kernel::avx2) return value_of_bytes_avx2;
  }
  return value_of_bytes;
}

std::uint64_t value_of_bytes_fastest(const char* p, std::size_t n, const reducer& red) noexcept {
  static const value_kernel fastest = value_of_bytes_by(best_kernel());
  return fastest(p, n, red);
}

spaced_value_kernel spaced_value_of_bytes_by(kernel k) noexcept {
  if constexpr (kernel_built(kernel::avx2)) {
    if (k == kernel::avx2) return spaced_value_of_bytes_avx2;
  }
  return spaced_value_of_bytes_swar;
}

std::uint64_t spaced_value_of_bytes_fastest(const char* p, std::size_t n, const reducer& red,
                                            bool& spaced) noexcept {
  // Initialised once, even when several threads make the first call together.
  static const spaced_value_kernel fastest = spaced_value_of_bytes_by(best_kernel());
  return fastest(p, n, red, spaced);
}

}  // namespace remtools
