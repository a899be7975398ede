// rightrem: the remainder of a long decimal number, weighed from its least significant digit.
#include <unistd.h>

#include "common/input.hpp"
#include "common/report.hpp"
#include "rightrem/weigh.hpp"

int main() {
  constexpr const char* prog = "rightrem";
  remtools::fd_source in_fd(STDIN_FILENO);
  remtools::input in;
  if (const auto f = in.read(in_fd)) return remtools::report(prog, *f);
  std::int32_t r = 0;
  if (const auto f = in.run(rightrem::weigh_remainder, r)) return remtools::report(prog, *f);
  if (const auto f = remtools::write_result_line(STDOUT_FILENO, r))
    return remtools::report(prog, *f);
  return 0;
}
