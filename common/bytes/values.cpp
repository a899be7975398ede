#include "common/bytes/values.hpp"

#include "common/arith/byte_values.hpp"
#include "common/bytes/avx2/values.hpp"

namespace remtools {

value_kernel value_of_bytes_by(kernel k) noexcept {
  if constexpr (kernel_built(kernel::avx2)) {
    if (k == kernel::avx2) return value_of_bytes_avx2;
  }
  return value_of_bytes;
}

std::uint64_t value_of_bytes_fastest(const char* p, std::size_t n, const reducer& red) noexcept {
  static const value_kernel fastest = value_of_bytes_by(best_kernel());
  return fastest(p, n, red);
}

}  // namespace remtools
