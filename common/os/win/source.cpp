#include "common/os/source.hpp"

#include <windows.h>

#include "common/os/win/io.hpp"

namespace remtools {
namespace {

// A console has no position, so offset_ is free there: it holds this mark instead, which no
// file offset reaches.
constexpr std::uint64_t console_mark = UINT64_MAX;

// The console's end-of-file key: Ctrl+Z typed at the start of a line, then Enter.
constexpr char console_end = '\x1a';

// A console reads one typed line per call; older consoles refuse large buffers outright.
constexpr std::size_t largest_console_read = std::size_t{16} << 10;

// A pipe that another process made non-blocking answers an empty read with ERROR_NO_DATA.
bool is_nowait_pipe(HANDLE h) noexcept {
  DWORD state = 0;
  return ::GetNamedPipeHandleState(h, &state, nullptr, nullptr, nullptr, nullptr, 0) != 0 &&
         (state & PIPE_NOWAIT) != 0;
}

}  // namespace

native_handle standard_input() noexcept {
  return ::GetStdHandle(STD_INPUT_HANDLE);
}

// A regular file notes where it stands and how much follows; a console is marked; a pipe or
// any other device is read as it comes.
handle_source::handle_source(native_handle h) noexcept : handle_(h) {
  const DWORD type = ::GetFileType(h);
  DWORD mode = 0;
  if (type == FILE_TYPE_CHAR && ::GetConsoleMode(h, &mode) != 0) {
    offset_ = console_mark;
    return;
  }
  if (type != FILE_TYPE_DISK) return;
  LARGE_INTEGER size;
  LARGE_INTEGER at;
  if (::GetFileSizeEx(h, &size) == 0) return;
  if (::SetFilePointerEx(h, LARGE_INTEGER{}, &at, FILE_CURRENT) == 0) return;
  if (at.QuadPart < 0 || at.QuadPart >= size.QuadPart) return;
  const auto rest = static_cast<std::uint64_t>(size.QuadPart - at.QuadPart);
  if (rest != static_cast<std::size_t>(rest)) return;  // more than this address space holds
  offset_ = static_cast<std::uint64_t>(at.QuadPart);
  remaining_ = static_cast<std::size_t>(rest);
}

// The end of the input is a read of no bytes (a file's end), a pipe whose writer has closed it
// (ERROR_BROKEN_PIPE) or the console's end-of-file key. A message-mode pipe's longer message
// (ERROR_MORE_DATA) is read on in the next call. An empty non-blocking pipe offers no wait:
// the thread yields and reads again, as a blocking pipe would wait.
read_result handle_source::read(char* p, std::size_t n) noexcept {
  const bool console = remaining_ == 0 && offset_ == console_mark;
  if (console && n > largest_console_read) n = largest_console_read;
  DWORD got = 0;
  while (::ReadFile(handle_, p, win_side::transfer_size(n), &got, nullptr) == 0) {
    const int e = win_side::last_error();
    if (e == ERROR_BROKEN_PIPE || e == ERROR_HANDLE_EOF) return {0, 0};
    if (e == ERROR_MORE_DATA) break;
    if (e != ERROR_NO_DATA || !is_nowait_pipe(handle_)) return {0, e};
    ::Sleep(1);
  }
  if (console && got > 0 && p[0] == console_end) return {0, 0};
  return {got, 0};
}

std::size_t handle_source::remaining_hint() noexcept {
  return remaining_;
}

// Files are read, not mapped: a mapped view turns a failed page-in into an exception that only
// structured exception handling could catch, and a plain read of large blocks is as fast.
file_mapping handle_source::map_remaining() noexcept {
  return {};
}

// Only a regular file has a position to move; on a pipe or console SetFilePointerEx has no
// defined meaning.
void handle_source::reposition(std::int64_t delta) noexcept {
  if (delta == 0 || remaining_ == 0) return;
  LARGE_INTEGER move;
  move.QuadPart = delta;
  ::SetFilePointerEx(handle_, move, nullptr, FILE_CURRENT);
}

}  // namespace remtools
