#include "common/mapping.hpp"

#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace remtools {
namespace {

// The one guarded region of this single-threaded process.
sigjmp_buf* volatile guard_jump = nullptr;
volatile std::uintptr_t guard_lo = 0;
volatile std::uintptr_t guard_hi = 0;

extern "C" void on_bus_error(int, siginfo_t* info, void*) {
  const auto at = reinterpret_cast<std::uintptr_t>(info->si_addr);
  if (guard_jump != nullptr && at >= guard_lo && at < guard_hi) siglongjmp(*guard_jump, 1);
  // Not the mapped file: the default action ends the process when the access faults again.
  ::signal(SIGBUS, SIG_DFL);
}

}  // namespace

file_mapping::file_mapping(int fd, std::size_t offset, std::size_t size) noexcept {
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const std::size_t start = offset / page * page;
  const std::size_t length = offset - start + size;
  void* p = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, static_cast<off_t>(start));
  if (p == MAP_FAILED) return;
  ::madvise(p, length, MADV_SEQUENTIAL);
  base_ = p;
  length_ = length;
  data_ = static_cast<const char*>(p) + (offset - start);
  size_ = size;
}

file_mapping::~file_mapping() {
  if (base_ != nullptr) ::munmap(base_, length_);
}

bool file_mapping::run_guarded(const char* lo, std::size_t n, void (*fn)(void*) noexcept,
                               void* arg) noexcept {
  struct sigaction action = {};
  struct sigaction previous = {};
  action.sa_sigaction = on_bus_error;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  if (::sigaction(SIGBUS, &action, &previous) != 0) {
    fn(arg);
    return true;
  }
  sigjmp_buf jump;
  volatile bool completed = false;
  if (sigsetjmp(jump, 1) == 0) {
    guard_lo = reinterpret_cast<std::uintptr_t>(lo);
    guard_hi = reinterpret_cast<std::uintptr_t>(lo) + n;
    guard_jump = &jump;
    fn(arg);
    completed = true;
  }
  guard_jump = nullptr;
  ::sigaction(SIGBUS, &previous, nullptr);
  return completed;
}

}  // namespace remtools
