#include "common/read/one_pass.hpp"

#include <cstddef>

#include "common/bytes/ascii.hpp"
#include "common/read/modulus.hpp"
#include "common/read/steps.hpp"
#include "common/work/parallel.hpp"

namespace remtools {
namespace {

// Whether the input ends where `src` stands, `moved` bytes past where it stood; if not, `src`
// goes back there.
bool ends_here(byte_source& src, std::size_t moved) noexcept {
  char c;
  const read_result r = src.read(&c, 1);
  if (r.error == 0 && r.size == 0) return true;
  src.reposition(-static_cast<std::int64_t>(moved + r.size));
  return false;
}

}  // namespace

one_pass_outcome read_in_one_pass(byte_source& src, const file_mapping& m,
                                  std::optional<std::int32_t> (*over_digits)(
                                      std::span<const char>, std::int32_t) noexcept) noexcept {
  modulus_parser parser;
  std::size_t used = 0;
  bool to_the_end = false;  // the modulus runs to the mapping's end
  std::optional<std::int32_t> result;
  auto one_pass = [&](std::span<const char> bytes) noexcept -> std::size_t {
    const char* const data = bytes.data();
    const std::size_t size = bytes.size();
    const std::size_t lowest = size > 4096 ? size - 4096 : 0;
    std::size_t i = size;
    const auto back_over = [&](bool space) noexcept {
      while (i > lowest && is_space(data[i - 1]) == space)
        --i;
      return i > lowest;
    };
    // Another shape: the two passes take the file as they find it, in guards of their own.
    if (!back_over(true) || !back_over(false) || !back_over(true)) return 0;
    const std::size_t end = i;
    const char* stop = parser.feed(data + end, data + size);
    if (!parser.decided()) {
      parser.finish();
      to_the_end = true;
    }
    if (parser.refusal()) return 0;
    used = static_cast<std::size_t>(stop - data);
    const std::size_t start = skip_space(data, 0, end);
    if (file_mapping::copying_pays({data + start, end - start}, worker_count())) {
      file_mapping::take_copied();
    }
    result = over_digits({data + start, end - start}, parser.value());
    return used;  // whatever the outcome, it was decided by these bytes
  };
  if (const int e = m.guard(one_pass)) return failure{fault::cannot_read, e};
  if (!result) return takes_two_passes{};
  src.reposition(static_cast<std::int64_t>(used));
  if (to_the_end && !ends_here(src, used)) return takes_two_passes{};
  return one_pass_answer{*result, parser.value()};
}

}  // namespace remtools
