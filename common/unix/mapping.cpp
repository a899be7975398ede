#include "common/mapping.hpp"

#include <pthread.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "common/unix/beyond_posix.hpp"

namespace remtools {
namespace {

// The one guarded region, read by any thread while the guard is up (empty otherwise), and the
// action it replaced. Each thread jumps back to the innermost part that it runs.
volatile std::uintptr_t guard_lo = 0;
volatile std::uintptr_t guard_hi = 0;
struct sigaction guard_previous;
thread_local sigjmp_buf* volatile part_jump = nullptr;
std::atomic<bool> part_failed{false};

// The codes of a SIGBUS that the system raised for an access; one that a process sent has
// another code, and no address.
bool is_memory_fault(int code) noexcept {
  return code == BUS_ADRERR || code == BUS_OBJERR || code == BUS_ADRALN;
}

extern "C" void on_bus_error(int, siginfo_t* info, void*) {
  const auto at = reinterpret_cast<std::uintptr_t>(info->si_addr);
  if (part_jump != nullptr && is_memory_fault(info->si_code) && at >= guard_lo && at < guard_hi) {
    siglongjmp(*part_jump, 1);
  }
  // Not a vanished page of the file: the signal gets the action it had outside the guard. It is
  // raised again, to arrive once this handler returns; a fault repeats anyway.
  ::sigaction(SIGBUS, &guard_previous, nullptr);
  ::raise(SIGBUS);
}

}  // namespace

file_mapping::file_mapping(native_handle file, std::uint64_t offset, std::size_t size) noexcept {
  const auto page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
  const std::uint64_t start = offset / page * page;
  const auto in_page = static_cast<std::size_t>(offset - start);
  if (size > SIZE_MAX - in_page) return;
  const std::size_t length = in_page + size;
  void* p = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, file, static_cast<off_t>(start));
  if (p == MAP_FAILED) return;
  ::posix_madvise(p, length, POSIX_MADV_SEQUENTIAL);
  base_ = p;
  length_ = length;
  data_ = static_cast<const char*>(p) + in_page;
  size_ = size;
  file_ = file;
  offset_ = offset;
}

file_mapping::~file_mapping() {
  if (base_ != nullptr) ::munmap(base_, length_);
}

bool file_mapping::run_part(void (*fn)(void*) noexcept, void* arg) noexcept {
  if (guard_hi == 0) {
    fn(arg);
    return true;
  }
  sigjmp_buf* const outer = part_jump;
  sigjmp_buf jump;
  if (sigsetjmp(jump, 1) == 0) {
    part_jump = &jump;
    fn(arg);
    part_jump = outer;
    return true;
  }
  part_jump = outer;
  part_failed.store(true);
  return false;
}

void file_mapping::release(const char* p, std::size_t n) noexcept {
  const auto lo = reinterpret_cast<std::uintptr_t>(p);
  const std::uintptr_t guarded_lo = guard_lo;
  const std::uintptr_t guarded_hi = guard_hi;
  if (guarded_hi == 0 || lo < guarded_lo || lo > guarded_hi || n > guarded_hi - lo) return;
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const std::uintptr_t from = (lo + page - 1) / page * page;
  const std::uintptr_t to = (lo + n) / page * page;
  if (from < to) unix_side::drop_pages(reinterpret_cast<void*>(from), to - from);
}

int file_mapping::run_guarded(std::size_t (*fn)(void*, std::span<const char>) noexcept,
                              void* arg) const noexcept {
  if (empty()) {
    fn(arg, {});
    return 0;
  }
  struct sigaction action = {};
  action.sa_sigaction = on_bus_error;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  if (::sigaction(SIGBUS, &action, &guard_previous) != 0) return errno;
  // A SIGBUS blocked by whoever started the process would make a vanished page fatal.
  sigset_t bus;
  sigset_t mask;
  sigemptyset(&bus);
  sigaddset(&bus, SIGBUS);
  ::pthread_sigmask(SIG_UNBLOCK, &bus, &mask);

  sigjmp_buf jump;
  volatile bool completed = false;
  volatile std::size_t used = 0;
  part_failed.store(false);
  if (sigsetjmp(jump, 1) == 0) {
    guard_lo = reinterpret_cast<std::uintptr_t>(base_);
    guard_hi = reinterpret_cast<std::uintptr_t>(base_) + length_;
    part_jump = &jump;
    used = fn(arg, {data_, size_});
    completed = true;
  }
  part_jump = nullptr;
  guard_lo = 0;
  guard_hi = 0;
  ::sigaction(SIGBUS, &guard_previous, nullptr);
  ::pthread_sigmask(SIG_SETMASK, &mask, nullptr);
  if (!completed || part_failed.load()) return EIO;

  // The bytes read count only if the file still holds them: a cut inside the last page showed
  // zero bytes instead of the file's.
  struct stat st;
  if (::fstat(file_, &st) != 0) return errno;
  if (st.st_size < 0 || static_cast<std::uint64_t>(st.st_size) < offset_ + used) return EIO;
  return 0;
}

}  // namespace remtools
