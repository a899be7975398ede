#include <windows.h>

#include <algorithm>
#include <cstring>

#include "common/os/system.hpp"
#include "common/os/win/io.hpp"

namespace remtools {

native_handle standard_output() noexcept {
  return ::GetStdHandle(STD_OUTPUT_HANDLE);
}

native_handle standard_error() noexcept {
  return ::GetStdHandle(STD_ERROR_HANDLE);
}

// A write that takes only part of the bytes goes on with the rest. One that takes none is a
// pipe that another process made non-blocking (PIPE_NOWAIT) and that is full: the system offers
// no wait for that, so the thread yields and tries again, as a blocking pipe would wait.
// A pipe whose reader has gone fails with ERROR_NO_DATA; Windows has no SIGPIPE.
int write_all(native_handle h, const char* p, std::size_t n) noexcept {
  while (n > 0) {
    DWORD written = 0;
    if (::WriteFile(h, p, win_side::transfer_size(n), &written, nullptr) == 0) {
      return win_side::last_error();
    }
    if (written == 0) {
      ::Sleep(1);
      continue;
    }
    p += written;
    n -= written;
  }
  return 0;
}

// The system's message in the user's language, without its final period and line end, so that
// it reads as the end of the diagnostic line. A code with no message reads "system error N".
std::string_view error_text(int code, char* out, std::size_t n) noexcept {
  char text[512];
  DWORD size = ::FormatMessageA(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_MAX_WIDTH_MASK,
      nullptr, static_cast<DWORD>(code), 0, text, sizeof text, nullptr);
  while (size > 0 && (text[size - 1] == ' ' || text[size - 1] == '\r' || text[size - 1] == '\n'))
    --size;
  if (size > 0 && text[size - 1] == '.') --size;
  if (size == 0) {
    constexpr char prefix[] = "system error ";
    std::memcpy(text, prefix, sizeof prefix - 1);
    size = sizeof prefix - 1;
    // The digits of the code as the unsigned DWORD the system uses, most significant first.
    char digits[10];
    std::size_t k = 0;
    for (auto v = static_cast<DWORD>(code); k == 0 || v != 0; v /= 10)
      digits[k++] = static_cast<char>('0' + v % 10);
    while (k > 0)
      text[size++] = digits[--k];
  }
  const std::size_t kept = std::min<std::size_t>(size, n);
  std::memcpy(out, text, kept);
  return {out, kept};
}

}  // namespace remtools
