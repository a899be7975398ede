#include "common/machine/cpu.hpp"

#include "common/machine/builtins.hpp"

namespace remtools {

bool cpu_has_avx2() noexcept {
#if defined(REMTOOLS_HAVE_AVX2)
  static const bool has = cpu_supports_avx2();
  return has;
#else
  return false;
#endif
}

std::span<const kernel> available_kernels() noexcept {
#if defined(REMTOOLS_HAVE_NEON)
  static constexpr kernel all[] = {kernel::portable, kernel::neon};
  return all;
#else
  static constexpr kernel all[] = {kernel::portable, kernel::avx2};
  return std::span<const kernel>(all).first(cpu_has_avx2() ? 2 : 1);
#endif
}

kernel best_kernel() noexcept {
  return available_kernels().back();
}

const char* kernel_name(kernel k) noexcept {
  switch (k) {
    case kernel::avx2:
      return "avx2";
    case kernel::neon:
      return "neon";
    case kernel::portable:
      break;
  }
  return "portable";
}

}  // namespace remtools
