#include "common/read/steps.hpp"

#include <array>
#include <cstdint>

namespace remtools {

void feed_read_bytes(modulus_parser& parser, byte_source& src, const char* p,
                     const char* end) noexcept {
  const char* stop = parser.feed(p, end);
  if (parser.decided()) src.reposition(-static_cast<std::int64_t>(end - stop));
}

modulus_outcome finish_modulus(byte_source& src, modulus_parser& parser) noexcept {
  std::array<char, 4096> block;
  while (!parser.decided()) {
    const read_result r = src.read(block.data(), block.size());
    if (r.error != 0) return failure{fault::cannot_read, r.error};
    if (r.size == 0) {
      parser.finish();
      break;
    }
    feed_read_bytes(parser, src, block.data(), block.data() + r.size);
  }
  if (auto refusal = parser.refusal()) return *refusal;
  return parser.value();
}

modulus_outcome modulus_after(byte_source& src, const char* p, const char* end,
                              bool at_end) noexcept {
  modulus_parser parser;
  if (at_end) {
    parser.finish();
  } else {
    feed_read_bytes(parser, src, p, end);
  }
  return finish_modulus(src, parser);
}

}  // namespace remtools
