#include <sched.h>
#include <unistd.h>

#include <cstddef>

#include "common/os/system.hpp"

namespace remtools {

unsigned usable_cpus() noexcept {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  const int n = CPU_COUNT(&set);
  return n > 0 ? static_cast<unsigned>(n) : 1;
}

unsigned cpu_rank() noexcept {
  cpu_set_t set;
  CPU_ZERO(&set);
  const int here = ::sched_getcpu();
  if (here < 0 || ::sched_getaffinity(::getpid(), sizeof set, &set) != 0) return 0;
  unsigned rank = 0;
  for (std::size_t c = 0; c < static_cast<std::size_t>(here) && c < CPU_SETSIZE; ++c) {
    if (CPU_ISSET(c, &set)) ++rank;
  }
  return rank;
}

void start_on_cpu(unsigned from, unsigned k) noexcept {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(::getpid(), sizeof set, &set) != 0) return;
  const int n = CPU_COUNT(&set);
  if (n < 2) return;
  unsigned left = (from + k) % static_cast<unsigned>(n);  // CPUs of the mask to pass over
  for (std::size_t c = 0; c < CPU_SETSIZE; ++c) {
    if (!CPU_ISSET(c, &set) || left-- != 0) continue;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(c, &one);
    // Advice: nothing depends on the outcome. Setting the calling thread's mask moves it before
    // the call returns; the process's mask given back leaves it free to move on from there.
    if (::sched_setaffinity(0, sizeof one, &one) == 0) ::sched_setaffinity(0, sizeof set, &set);
    return;
  }
}

}  // namespace remtools
