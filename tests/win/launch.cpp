// Starts a program in a setting that only Windows has, and exits with its exit code; for the
// end-to-end tests.
//   launch.exe no-input PROGRAM      standard input missing, the Windows form of a closed one
//   launch.exe no-output PROGRAM     standard output missing
//   launch.exe nowait-input PROGRAM  standard input a non-blocking (PIPE_NOWAIT) pipe, fed
//                                    with this process's own input a few bytes at a time
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

// An inheritable copy of one of this process's standard handles, or nullptr.
HANDLE inherited(DWORD which) {
  HANDLE copy = nullptr;
  const HANDLE self = ::GetCurrentProcess();
  ::DuplicateHandle(self, ::GetStdHandle(which), self, &copy, 0, TRUE, DUPLICATE_SAME_ACCESS);
  return copy;
}

std::string read_all_input() {
  std::string data;
  char block[4096];
  DWORD got = 0;
  while (::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), block, sizeof block, &got, nullptr) != 0 &&
         got > 0)
    data.append(block, got);
  return data;
}

// Writes `data` into the pipe in pieces, pausing before each, so that the reader keeps finding
// the pipe empty; then closes it.
void feed_slowly(HANDLE pipe, const std::string& data) {
  constexpr std::size_t piece = 2;
  for (std::size_t at = 0; at < data.size(); at += piece) {
    ::Sleep(100);
    const std::size_t n = data.size() - at < piece ? data.size() - at : piece;
    DWORD written = 0;
    ::WriteFile(pipe, data.data() + at, static_cast<DWORD>(n), &written, nullptr);
  }
  ::CloseHandle(pipe);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc == 3 ? argv[1] : "";
  if (mode != "no-input" && mode != "no-output" && mode != "nowait-input") {
    std::fprintf(stderr, "usage: launch no-input|no-output|nowait-input PROGRAM\n");
    return 2;
  }
  STARTUPINFOA start{};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  start.hStdInput = inherited(STD_INPUT_HANDLE);
  start.hStdOutput = inherited(STD_OUTPUT_HANDLE);
  start.hStdError = inherited(STD_ERROR_HANDLE);
  HANDLE feed = nullptr;
  std::string input;
  if (mode == "no-input") start.hStdInput = nullptr;
  if (mode == "no-output") start.hStdOutput = nullptr;
  if (mode == "nowait-input") {
    input = read_all_input();
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE read_end = nullptr;
    if (::CreatePipe(&read_end, &feed, &inherit, 0) == 0) return 2;
    ::SetHandleInformation(feed, HANDLE_FLAG_INHERIT, 0);
    DWORD nowait = PIPE_READMODE_BYTE | PIPE_NOWAIT;
    if (::SetNamedPipeHandleState(read_end, &nowait, nullptr, nullptr) == 0) return 2;
    start.hStdInput = read_end;
  }
  std::string command = std::string("\"") + argv[2] + "\"";
  PROCESS_INFORMATION child{};
  if (::CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &start,
                       &child) == 0) {
    std::fprintf(stderr, "launch: cannot start %s: error %lu\n", argv[2], ::GetLastError());
    return 2;
  }
  if (feed != nullptr) {
    ::CloseHandle(start.hStdInput);
    feed_slowly(feed, input);
  }
  ::WaitForSingleObject(child.hProcess, INFINITE);
  DWORD code = 2;
  ::GetExitCodeProcess(child.hProcess, &code);
  return static_cast<int>(code);
}
