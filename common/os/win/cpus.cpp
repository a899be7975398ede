#include <windows.h>

#include <bit>
#include <cstdint>

#include "common/os/system.hpp"

namespace remtools {

// The process's affinity mask; a process in more than one processor group sees the CPUs of its
// own group only, which are the ones its threads start on.
unsigned usable_cpus() noexcept {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (!::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) || process == 0) {
    return 1;
  }
  return static_cast<unsigned>(std::popcount(static_cast<std::uint64_t>(process)));
}

// Windows spreads a process's new threads over its group's CPUs by itself.
unsigned cpu_rank() noexcept {
  return 0;
}

void start_on_cpu(unsigned, unsigned) noexcept {}
void start_on_cpu(std::thread&, unsigned, unsigned) noexcept {}

}  // namespace remtools
