#include "common/report.hpp"

#include <unistd.h>
#include <cerrno>
#include <charconv>
#include <cstring>

namespace remtools {
namespace {

void append_escaped(std::string& out, std::string_view token) {
  static constexpr char hex[] = "0123456789abcdef";
  for (const char c : token) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '\\') {
      out += "\\\\";
    } else if (u >= 0x20 && u < 0x7f) {
      out += c;
    } else {
      out += "\\x";
      out += hex[u >> 4];
      out += hex[u & 0xf];
    }
  }
}

// Writes all of [p, p + n) to `fd`; returns 0 or the errno of the failure.
int write_all(int fd, const char* p, std::size_t n) noexcept {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (w == 0) return EIO;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return 0;
}

}  // namespace

std::string describe(const failure& f) {
  std::string out;
  switch (f.what) {
    case fault::missing_modulus:
      return "missing modulus";
    case fault::invalid_modulus:
      out = "invalid modulus: ";
      append_escaped(out, f.token.view());
      return out;
    case fault::modulus_out_of_range:
      out = "modulus out of range: ";
      append_escaped(out, f.token.view());
      return out;
    case fault::modulus_is_zero:
      return "modulus is zero";
    case fault::cannot_read:
      return std::string("cannot read standard input: ") + std::strerror(f.error_number);
    case fault::out_of_memory:
      return "out of memory reading the number";
    case fault::cannot_write:
      return std::string("cannot write standard output: ") + std::strerror(f.error_number);
  }
  return "unknown failure";
}

int report(std::string_view prog, const failure& f) noexcept {
  try {
    std::string line(prog);
    line += ": ";
    line += describe(f);
    line += '\n';
    write_all(STDERR_FILENO, line.data(), line.size());
  } catch (...) {
    // Without memory for the message the exit status still tells.
  }
  return 1;
}

std::optional<failure> write_result_line(int fd, std::int32_t r) noexcept {
  char line[16];
  const auto [end, ec] = std::to_chars(line, line + sizeof line - 1, r);
  *end = '\n';
  const auto size = static_cast<std::size_t>(end + 1 - line);
  if (const int e = write_all(fd, line, size)) return failure{fault::cannot_write, e};
  return std::nullopt;
}

}  // namespace remtools
