#include <unistd.h>

#include "common/os/system.hpp"

namespace remtools {

// POSIX has no affinity mask to ask; the CPUs online are what the process may use.
unsigned usable_cpus() noexcept {
  const long n = ::sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<unsigned>(n) : 1;
}

// Nor a way to keep a thread on one CPU: the scheduler places the threads.
unsigned cpu_rank() noexcept {
  return 0;
}

void start_on_cpu(unsigned, unsigned) noexcept {}
void start_on_cpu(std::thread&, unsigned, unsigned) noexcept {}

}  // namespace remtools
