// The rule of file_mapping::guard that every system's side keeps: one guard at a time per process.
#pragma once

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace remtools {

// Holds the process's one guard for its lifetime. A side's guard state is the process's, so a
// guard entered while another is up, on this thread or another, would take over the other's
// handler and regions: the program's own mistake, which no input can cause, and which ends the
// process rather than pass for a read failure of the input. A side that keeps no state for a
// guard holds the same rule, so that the mistake fails on every system.
class guard_claim {
 public:
  guard_claim() noexcept {
    if (up_.exchange(true, std::memory_order_acquire)) {
      std::fputs("file_mapping::guard: entered while another guard is up\n", stderr);
      std::abort();
    }
  }
  guard_claim(const guard_claim&) = delete;
  guard_claim& operator=(const guard_claim&) = delete;
  ~guard_claim() { up_.store(false, std::memory_order_release); }

 private:
  static inline std::atomic<bool> up_{false};
};

}  // namespace remtools
