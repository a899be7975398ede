#include "common/os/mapping.hpp"

#include <pthread.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "common/os/aligned_bytes.hpp"
#include "common/os/guard_claim.hpp"
#include "common/os/unix/beyond_posix.hpp"
#include "common/os/unix/direct.hpp"

namespace remtools {
namespace {

// The one guarded region, read by any thread while the guard is up (empty otherwise), and the
// action it replaced. Each thread jumps back to the innermost part that it runs.
volatile std::uintptr_t guard_lo = 0;
volatile std::uintptr_t guard_hi = 0;
struct sigaction guard_previous;
thread_local sigjmp_buf* volatile part_jump = nullptr;
std::atomic<bool> part_failed{false};
std::atomic<file_mapping::way> forced_way{file_mapping::way::by_cost};

// The mapping of the guard in progress; the one whose bytes are copied once take_copied() is
// called, which counts the guarded reads so taken, and the first copy's error.
const file_mapping* guarded = nullptr;
std::atomic<const file_mapping*> copied_from{nullptr};
std::atomic<unsigned> copied_reads{0};
std::atomic<int> copy_error{0};

// A thread's window of copied bytes: those of [lo, lo + size) of the view of the copied read
// numbered `read`.
struct copied_window {
  aligned_bytes bytes;
  unsigned read = 0;
  std::uintptr_t lo = 0;
  std::size_t size = 0;
};

// Copying pays where a page fault brings fewer bytes into view than this: the system maps a
// large page of the cache at one fault, 2 MiB where it can, but small ones a few at a time (64
// KiB by default), and then pays for each of them again when they leave the view. A file
// written 1 MiB at a time, its pages mapped about 100 KiB at a fault, still reads faster
// through the mapping.
constexpr std::size_t least_bytes_per_fault = std::size_t{72} << 10;
// Up to this many workers, that is: more of them take their faults side by side faster than they
// copy (measured: 15 CPUs map in 0.8 of the time they copy, 8 take the same time, 4 copy in 0.8).
constexpr unsigned most_copying_workers = 8;
// Told by touching this many stretches of this size, each at the start of a large page.
constexpr std::size_t large_page = std::size_t{2} << 20;
constexpr std::size_t probe_stretches = 8;
constexpr std::size_t probe_stretch = std::size_t{256} << 10;
// Shorter bytes are read through the mapping: the faults that copying would spare them weigh
// little beside those taken to tell.
constexpr std::size_t least_copied = std::size_t{32} << 20;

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

bool file_mapping::part_ended() noexcept {
  return part_failed.load(std::memory_order_relaxed);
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

void file_mapping::force_way(way w) noexcept {
  forced_way.store(w, std::memory_order_relaxed);
}

bool file_mapping::copying_pays(std::span<const char> bytes, unsigned workers) noexcept {
  // Copies take any bytes of the file, which a read past the cache refuses.
  if (guarded == nullptr || unix_side::is_direct(guarded->file_)) return false;
  if (const way w = forced_way.load(std::memory_order_relaxed); w != way::by_cost) {
    return w == way::copied;
  }
  if (workers > most_copying_workers || bytes.size() < least_copied) return false;
  const long before = unix_side::minor_faults();
  if (before < 0) return false;
  // Stretches on boundaries of large pages, spread over the bytes: a few pages split apart here
  // and there do not decide.
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const auto lo = reinterpret_cast<std::uintptr_t>(bytes.data());
  const std::size_t gap = bytes.size() / probe_stretches;
  for (std::size_t k = 0; k < probe_stretches; ++k) {
    const std::uintptr_t at = (lo + k * gap + large_page - 1) / large_page * large_page;
    const volatile char* const p = reinterpret_cast<const char*>(at);
    for (std::size_t i = 0; i < probe_stretch; i += page)
      static_cast<void>(p[i]);
  }
  const auto faults = static_cast<std::size_t>(unix_side::minor_faults() - before);
  return faults * least_bytes_per_fault > probe_stretches * probe_stretch;
}

void file_mapping::take_copied() noexcept {
  copied_reads.fetch_add(1, std::memory_order_relaxed);
  copied_from.store(guarded, std::memory_order_release);
}

const char* file_mapping::bytes_at(const char* p, std::size_t n, const char* end) noexcept {
  const file_mapping* const m = copied_from.load(std::memory_order_acquire);
  if (m == nullptr) return p;
  const auto at = reinterpret_cast<std::uintptr_t>(p);
  const auto view = reinterpret_cast<std::uintptr_t>(m->data_);
  if (at < view || at - view > m->size_ || n > m->size_ - (at - view)) return p;  // not the view's
  thread_local copied_window w;
  const unsigned read = copied_reads.load(std::memory_order_relaxed);
  if (w.read == read && at >= w.lo && at - w.lo + n <= w.size) return w.bytes.get() + (at - w.lo);
  if (!w.bytes && !(w.bytes = make_aligned_bytes(copy_window))) return p;
  const std::size_t k =
      std::min({copy_window, static_cast<std::size_t>(end - p), m->size_ - (at - view)});
  w.size = 0;
  if (const int e = m->copy(static_cast<std::size_t>(p - m->data_), w.bytes.get(), k)) {
    int none = 0;
    copy_error.compare_exchange_strong(none, e);
    siglongjmp(*part_jump, 1);
  }
  w.read = read;
  w.lo = at;
  w.size = k;
  return w.bytes.get();
}

int file_mapping::copy(std::size_t from, char* to, std::size_t n) const noexcept {
  auto at = static_cast<off_t>(offset_ + from);
  while (n != 0) {
    const ssize_t got = ::pread(file_, to, n, at);
    if (got < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (got == 0) return EIO;
    to += got;
    at += got;
    n -= static_cast<std::size_t>(got);
  }
  return 0;
}

int file_mapping::run_guarded(std::size_t (*fn)(void*, std::span<const char>) noexcept,
                              void* arg) const noexcept {
  const guard_claim claim;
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
  copy_error.store(0);
  guarded = this;
  if (sigsetjmp(jump, 1) == 0) {
    guard_lo = reinterpret_cast<std::uintptr_t>(base_);
    guard_hi = reinterpret_cast<std::uintptr_t>(base_) + length_;
    part_jump = &jump;
    used = fn(arg, {data_, size_});
    completed = true;
  }
  copied_from.store(nullptr);
  guarded = nullptr;
  part_jump = nullptr;
  guard_lo = 0;
  guard_hi = 0;
  ::sigaction(SIGBUS, &guard_previous, nullptr);
  ::pthread_sigmask(SIG_SETMASK, &mask, nullptr);
  if (const int e = copy_error.load()) return e;
  if (!completed || part_failed.load()) return EIO;

  // The bytes read count only if the file still holds them: a cut inside the last page showed
  // zero bytes instead of the file's.
  return holds(used);
}

int file_mapping::holds(std::size_t n) const noexcept {
  struct stat st;
  if (::fstat(file_, &st) != 0) return errno;
  if (st.st_size < 0 || static_cast<std::uint64_t>(st.st_size) < offset_ + n) return EIO;
  return 0;
}

}  // namespace remtools
