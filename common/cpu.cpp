#include "common/cpu.hpp"

namespace remtools {

bool cpu_has_avx2() noexcept {
#if defined(REMTOOLS_HAVE_AVX2)
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
#else
  return false;
#endif
}

std::span<const kernel> available_kernels() noexcept {
  static constexpr kernel all[] = {kernel::portable, kernel::avx2};
  return std::span<const kernel>(all).first(cpu_has_avx2() ? 2 : 1);
}

kernel best_kernel() noexcept {
  return available_kernels().back();
}

const char* kernel_name(kernel k) noexcept {
  return k == kernel::avx2 ? "avx2" : "portable";
}

}  // namespace remtools
