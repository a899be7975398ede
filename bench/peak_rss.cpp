// peak_rss PROGRAM [ARGS...]: runs PROGRAM and writes its peak resident set in KiB as
// the last line of standard error.
// A small launcher keeps the fork's copy of a large parent (the benchmark's Python) out of the
// child's peak.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const pid_t pid = fork();
  if (pid == 0) {
    execvp(argv[1], argv + 1);
    _exit(127);
  }
  int status = 0;
  struct rusage usage = {};
  if (pid < 0 || wait4(pid, &status, 0, &usage) < 0) return 2;
  std::fprintf(stderr, "peak_rss %ld\n", usage.ru_maxrss);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
