// Loaded with LD_PRELOAD by the end-to-end tests to make read(2) and write(2) misbehave:
//   FAULT_READ_EIO_AFTER=N  reads from fd 0 fail with EIO once N bytes have come through;
//   FAULT_EINTR=1           every other read from fd 0 and write to fd 1 fails with EINTR;
//   FAULT_SHORT_WRITES=1    writes to fd 1 take one byte at a time;
//   FAULT_TRUNCATE_ON_SEEK=PATH  the first lseek(2) that moves fd 0 first cuts the file at PATH
//                                to FAULT_TRUNCATE_AT bytes (0 unless set), as if another
//                                process shrank it at that moment: after a mapped number has
//                                been scanned and before it is folded;
//   FAULT_TRUNCATE_ON_GUARD=PATH  the same, at the first SIGBUS handler that is installed:
//                                as a guarded read of a mapped file starts;
//   FAULT_TRUNCATE_ON_MAP=PATH   the same, once fd 0 has first been mapped: before anything
//                                is read from the mapping;
//   FAULT_RESTORE_ON_FSTAT=1     after such a cut, the next fstat(2) of fd 0 first gives the
//                                file its size back: the pages that vanished come back as zero
//                                bytes, and only the fault itself tells of them;
//   FAULT_SIGBUS_SELF=1     once a SIGBUS handler is installed, the process sends itself SIGBUS,
//                           as another process could while a mapped file is read.
#include <dlfcn.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

long setting(const char* name) {
  const char* v = std::getenv(name);
  return v == nullptr ? -1 : std::atol(v);
}

bool interrupt_now() {
  static const bool on = setting("FAULT_EINTR") == 1;
  static bool flip = false;
  flip = !flip;
  return on && flip;
}

}  // namespace

extern "C" ssize_t read(int fd, void* buf, size_t n) {
  static const auto real =
      reinterpret_cast<ssize_t (*)(int, void*, size_t)>(dlsym(RTLD_NEXT, "read"));
  static const long fail_after = setting("FAULT_READ_EIO_AFTER");
  static long passed = 0;
  if (fd == 0) {
    if (interrupt_now()) {
      errno = EINTR;
      return -1;
    }
    if (fail_after >= 0 && passed >= fail_after) {
      errno = EIO;
      return -1;
    }
    if (fail_after >= 0 && static_cast<long>(n) > fail_after - passed) {
      n = static_cast<size_t>(fail_after - passed);
    }
  }
  const ssize_t got = real(fd, buf, n);
  if (fd == 0 && got > 0) passed += got;
  return got;
}

extern "C" ssize_t write(int fd, const void* buf, size_t n) {
  static const auto real =
      reinterpret_cast<ssize_t (*)(int, const void*, size_t)>(dlsym(RTLD_NEXT, "write"));
  static const bool short_writes = setting("FAULT_SHORT_WRITES") == 1;
  if (fd == 1) {
    if (interrupt_now()) {
      errno = EINTR;
      return -1;
    }
    if (short_writes && n > 1) n = 1;
  }
  return real(fd, buf, n);
}

namespace {

// The file that was cut and the size it had, for FAULT_RESTORE_ON_FSTAT.
char cut_path[4096];
off_t cut_from = -1;

// Cuts the file named by the variable `when` the first time this is called.
void cut_once(const char* when) {
  if (const char* path = std::getenv(when)) {
    struct stat st;
    if (stat(path, &st) == 0 && std::strlen(path) < sizeof cut_path) {
      std::strcpy(cut_path, path);
      cut_from = st.st_size;
    }
    const long at = setting("FAULT_TRUNCATE_AT");
    if (truncate(path, at < 0 ? 0 : static_cast<off_t>(at)) != 0) std::abort();
    unsetenv(when);
  }
}

// Gives a cut file its size back, zero bytes where its end was, before fd 0 is looked at.
void restore_before_fstat(int fd) {
  static const bool restore = setting("FAULT_RESTORE_ON_FSTAT") == 1;
  if (fd == 0 && restore && cut_from >= 0) {
    if (truncate(cut_path, cut_from) != 0) std::abort();
    cut_from = -1;
  }
}

template <class Offset>
Offset seek(const char* name, int fd, Offset offset, int whence) {
  const auto real = reinterpret_cast<Offset (*)(int, Offset, int)>(dlsym(RTLD_NEXT, name));
  if (fd == 0 && !(whence == SEEK_CUR && offset == 0)) cut_once("FAULT_TRUNCATE_ON_SEEK");
  return real(fd, offset, whence);
}

}  // namespace

// Both names: a program built with 64-bit file offsets on a 32-bit system calls lseek64.
extern "C" off_t lseek(int fd, off_t offset, int whence) {
  return seek<off_t>("lseek", fd, offset, whence);
}

extern "C" off64_t lseek64(int fd, off64_t offset, int whence) {
  return seek<off64_t>("lseek64", fd, offset, whence);
}

extern "C" int fstat(int fd, struct stat* st) {
  static const auto real = reinterpret_cast<int (*)(int, struct stat*)>(dlsym(RTLD_NEXT, "fstat"));
  restore_before_fstat(fd);
  return real(fd, st);
}

extern "C" int fstat64(int fd, struct stat64* st) {
  static const auto real =
      reinterpret_cast<int (*)(int, struct stat64*)>(dlsym(RTLD_NEXT, "fstat64"));
  restore_before_fstat(fd);
  return real(fd, st);
}

extern "C" int sigaction(int sig, const struct sigaction* act, struct sigaction* old) {
  using sigaction_fn = int (*)(int, const struct sigaction*, struct sigaction*);
  static const auto real = reinterpret_cast<sigaction_fn>(dlsym(RTLD_NEXT, "sigaction"));
  static const bool send = setting("FAULT_SIGBUS_SELF") == 1;
  const int status = real(sig, act, old);
  if (sig == SIGBUS && act != nullptr && (act->sa_flags & SA_SIGINFO) != 0) {
    cut_once("FAULT_TRUNCATE_ON_GUARD");
    if (send) kill(getpid(), SIGBUS);
  }
  return status;
}

namespace {

template <class Offset>
void* map(const char* name, void* addr, size_t n, int prot, int flags, int fd, Offset offset) {
  using mmap_fn = void* (*)(void*, size_t, int, int, int, Offset);
  const auto real = reinterpret_cast<mmap_fn>(dlsym(RTLD_NEXT, name));
  void* const p = real(addr, n, prot, flags, fd, offset);
  if (fd == 0 && p != MAP_FAILED) cut_once("FAULT_TRUNCATE_ON_MAP");
  return p;
}

}  // namespace

extern "C" void* mmap(void* addr, size_t n, int prot, int flags, int fd, off_t offset) {
  return map<off_t>("mmap", addr, n, prot, flags, fd, offset);
}

extern "C" void* mmap64(void* addr, size_t n, int prot, int flags, int fd, off64_t offset) {
  return map<off64_t>("mmap64", addr, n, prot, flags, fd, offset);
}
