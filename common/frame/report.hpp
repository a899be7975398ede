// The only output of the programs: the result line on success, one diagnostic line otherwise.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/os/system.hpp"
#include "common/read/failure.hpp"

namespace remtools {

// The text after "prog: " for `f`, without the newline. Bytes of a token outside printable
// ASCII, and the backslash, are written as \xHH and \\ so that a hostile token cannot reach
// the terminal.
std::string describe(const failure& f);

// Writes "prog: <describe(f)>" and the line end to standard error and returns the exit
// status, 1. Allocates nothing, so it works when memory has run out.
int report(std::string_view prog, const failure& f) noexcept;

// Writes `r` in decimal and the line end to `h`.
std::optional<failure> write_result_line(native_handle h, std::int32_t r) noexcept;

}  // namespace remtools
