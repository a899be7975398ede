#include "common/frame/program.hpp"

#include "common/frame/report.hpp"
#include "common/os/source.hpp"

namespace remtools {

int run_program(std::string_view prog, const input::method& method) noexcept {
  handle_source source(standard_input());
  input in;
  const run_outcome r = in.read_and_run(source, method);
  if (const failure* f = r.failed()) return report(prog, *f);
  if (const auto f = write_result_line(standard_output(), r.value())) return report(prog, *f);
  return 0;
}

}  // namespace remtools
