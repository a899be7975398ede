#include <pthread.h>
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

namespace {

// Gives the thread that `set_mask(mask)` sets the mask of the CPU k ranks after `from` in the
// process's mask, then the process's mask back: the first moves it there, the second leaves it
// free to move on.
template <class SetMask>
void move_to_cpu(unsigned from, unsigned k, const SetMask& set_mask) noexcept {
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
    // Advice: nothing depends on the outcome. A thread's mask set moves it before the call
    // returns.
    if (set_mask(one)) set_mask(set);
    return;
  }
}

}  // namespace

void start_on_cpu(unsigned from, unsigned k) noexcept {
  move_to_cpu(from, k, [](const cpu_set_t& s) noexcept {
    return ::sched_setaffinity(0, sizeof s, &s) == 0;
  });
}

void start_on_cpu(std::thread& t, unsigned from, unsigned k) noexcept {
  const pthread_t h = t.native_handle();
  move_to_cpu(from, k, [h](const cpu_set_t& s) noexcept {
    return ::pthread_setaffinity_np(h, sizeof s, &s) == 0;
  });
}

}  // namespace remtools
