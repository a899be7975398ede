// The run of either program, from standard input to standard output.
#pragma once

#include <string_view>

#include "common/read/input.hpp"

namespace remtools {

// Reads the number and the modulus, runs the program's method over them and writes the result
// line; or writes one diagnostic "prog: ..." to standard error. Returns the exit status, 0 or 1.
int run_program(std::string_view prog, const input::method& method) noexcept;

}  // namespace remtools
