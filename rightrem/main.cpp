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
  const std::int32_t r = rightrem::weigh_remainder(in.number(), in.modulus());
  if (const auto f = remtools::write_result_line(STDOUT_FILENO, r))
    return remtools::report(prog, *f);
  return 0;
}
