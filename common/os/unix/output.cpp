#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/os/system.hpp"
#include "common/os/unix/ready.hpp"

namespace remtools {

native_handle standard_output() noexcept {
  return STDOUT_FILENO;
}

native_handle standard_error() noexcept {
  return STDERR_FILENO;
}

int write_all(native_handle h, const char* p, std::size_t n) noexcept {
  while (n > 0) {
    const ssize_t w = ::write(h, p, n);
    if (w < 0) {
      const int e = errno;
      if (unix_side::would_block(e)) {
        if (const int r = unix_side::wait_until_ready(h, POLLOUT)) return r;
      } else if (e != EINTR) {
        return e;
      }
      continue;
    }
    if (w == 0) return EIO;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return 0;
}

std::string_view error_text(int code, char* out, std::size_t n) noexcept {
  const char* text = std::strerror(code);
  const std::size_t size = std::min(std::strlen(text), n);
  std::memcpy(out, text, size);
  return {out, size};
}

}  // namespace remtools
