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
//   FAULT_SIGBUS_SELF=1     once a SIGBUS handler is installed, the process sends itself SIGBUS,
//                           as another process could while a mapped file is read.
#include <dlfcn.h>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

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

// Cuts the file named by the variable `when` the first time this is called.
void cut_once(const char* when) {
  if (const char* path = std::getenv(when)) {
    const long at = setting("FAULT_TRUNCATE_AT");
    if (truncate(path, at < 0 ? 0 : static_cast<off_t>(at)) != 0) std::abort();
    unsetenv(when);
  }
}

off_t seek(const char* name, int fd, off_t offset, int whence) {
  const auto real = reinterpret_cast<off_t (*)(int, off_t, int)>(dlsym(RTLD_NEXT, name));
  if (fd == 0 && !(whence == SEEK_CUR && offset == 0)) cut_once("FAULT_TRUNCATE_ON_SEEK");
  return real(fd, offset, whence);
}

}  // namespace

extern "C" off_t lseek(int fd, off_t offset, int whence) {
  return seek("lseek", fd, offset, whence);
}

extern "C" off_t lseek64(int fd, off_t offset, int whence) {
  return seek("lseek64", fd, offset, whence);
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
