// Starts a program with one of its standard handles missing, the others inherited, and exits
// with its exit code: the Windows form of a closed descriptor, for the end-to-end tests.
//   start_without.exe input|output|error PROGRAM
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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: start_without input|output|error PROGRAM\n");
    return 2;
  }
  STARTUPINFOA start{};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  const std::string missing = argv[1];
  start.hStdInput = missing == "input" ? nullptr : inherited(STD_INPUT_HANDLE);
  start.hStdOutput = missing == "output" ? nullptr : inherited(STD_OUTPUT_HANDLE);
  start.hStdError = missing == "error" ? nullptr : inherited(STD_ERROR_HANDLE);
  std::string command = std::string("\"") + argv[2] + "\"";
  PROCESS_INFORMATION child{};
  if (::CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                       &start, &child) == 0) {
    std::fprintf(stderr, "start_without: cannot start %s: error %lu\n", argv[2],
                 ::GetLastError());
    return 2;
  }
  ::WaitForSingleObject(child.hProcess, INFINITE);
  DWORD code = 2;
  ::GetExitCodeProcess(child.hProcess, &code);
  return static_cast<int>(code);
}
