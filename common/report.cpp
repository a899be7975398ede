#include "common/report.hpp"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

namespace remtools {
namespace {

// One diagnostic line, built without allocating: it may have to be told when memory ran out.
class line {
 public:
  void put(std::string_view s) noexcept {
    for (const char c : s)
      put(c);
  }
  void put(char c) noexcept {
    if (size_ < sizeof text_) text_[size_++] = c;
  }
  void put_escaped(std::string_view token) noexcept {
    static constexpr char hex[] = "0123456789abcdef";
    for (const char c : token) {
      const auto u = static_cast<unsigned char>(c);
      if (c == '\\') {
        put("\\\\");
      } else if (u >= 0x20 && u < 0x7f) {
        put(c);
      } else {
        put("\\x");
        put(hex[u >> 4]);
        put(hex[u & 0xf]);
      }
    }
  }
  std::string_view view() const noexcept { return {text_, size_}; }

 private:
  char text_[512];  // room for any name, message and escaped 40-byte token
  std::size_t size_ = 0;
};

// What each fault says, and what follows the text after ": ".
struct wording {
  const char* text;
  enum { nothing, token, reason } then;
};

constexpr wording word_for(fault what) noexcept {
  switch (what) {
    case fault::missing_modulus:
      return {"missing modulus", wording::nothing};
    case fault::invalid_modulus:
      return {"invalid modulus", wording::token};
    case fault::modulus_out_of_range:
      return {"modulus out of range", wording::token};
    case fault::modulus_is_zero:
      return {"modulus is zero", wording::nothing};
    case fault::cannot_read:
      return {"cannot read standard input", wording::reason};
    case fault::out_of_memory:
      return {"out of memory reading the number", wording::nothing};
    case fault::cannot_write:
      return {"cannot write standard output", wording::reason};
  }
  return {"unknown failure", wording::nothing};
}

void compose(line& out, const failure& f) noexcept {
  const wording w = word_for(f.what);
  out.put(w.text);
  if (w.then == wording::nothing) return;
  out.put(": ");
  if (w.then == wording::token) {
    out.put_escaped(f.token.view());
  } else {
    out.put(std::strerror(f.error_number));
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
  line out;
  compose(out, f);
  return std::string(out.view());
}

int report(std::string_view prog, const failure& f) noexcept {
  line out;
  out.put(prog);
  out.put(": ");
  compose(out, f);
  out.put('\n');
  write_all(STDERR_FILENO, out.view().data(), out.view().size());
  return 1;
}

std::optional<failure> write_result_line(int fd, std::int32_t r) noexcept {
  char text[16];
  const auto [end, ec] = std::to_chars(text, text + sizeof text - 1, r);
  *end = '\n';
  const auto size = static_cast<std::size_t>(end + 1 - text);
  if (const int e = write_all(fd, text, size)) return failure{fault::cannot_write, e};
  return std::nullopt;
}

}  // namespace remtools
