#include "common/frame/report.hpp"

#include <cerrno>
#include <charconv>
#include <cstring>

#include "common/os/system.hpp"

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
  char text_[512];  // room for any name, message and escaped 40-byte token, cut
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
    if (f.token.cut) out.put("...");
  } else {
    char text[256];
    out.put(error_text(f.error_number, text, sizeof text));
  }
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
  out.put(line_end);
  write_all(standard_error(), out.view().data(), out.view().size());
  return 1;
}

std::optional<failure> write_result_line(native_handle h, std::int32_t r) noexcept {
  char text[16];  // a minus sign, ten digits and the longest line end
  const auto [end, ec] = std::to_chars(text, text + sizeof text - line_end.size(), r);
  const auto size = static_cast<std::size_t>(end - text);
  line_end.copy(text + size, line_end.size());
  if (const int e = write_all(h, text, size + line_end.size()))
    return failure{fault::cannot_write, e};
  return std::nullopt;
}

}  // namespace remtools
