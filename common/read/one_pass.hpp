// A mapped file that holds just the number, the modulus and whitespace, as most do, read in one
// pass: the modulus taken from the file's end, the number checked and reduced at once.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <variant>

#include "common/os/mapping.hpp"
#include "common/os/source.hpp"
#include "common/read/failure.hpp"

namespace remtools {

// The remainder of the number and the modulus that followed it.
struct one_pass_answer {
  std::int32_t remainder;
  std::int32_t modulus;
};

// The file has another shape, or its bytes have changed under the pass: the two passes of
// read_mapped and a loop take it as they find it, with the outcome the one pass would give.
struct takes_two_passes {};

using one_pass_outcome = std::variant<one_pass_answer, takes_two_passes, failure>;

// The result of over_digits, which gives the result in one pass for bytes that hold no
// whitespace and nothing for any others, for the number that `m`, the mapping of the rest of
// the input that `src` reads on from, holds by the rules of class input. The file's last 4 KiB
// must hold, from its end back, any whitespace, a modulus, whitespace and the number's last
// byte; the number is then what lies before. A modulus that runs to the mapping's end is
// decided by the end of the file, as the two passes would find it: a read there must bring
// nothing. A long number whose pages cost more to map than to copy is read by the loop's parts
// from copies of it instead (file_mapping::take_copied), with the same outcome. On an answer,
// `src` is left just after the byte that decided the modulus; on takes_two_passes, where it
// stood. A file cut short under the pass is a read failure.
one_pass_outcome read_in_one_pass(byte_source& src, const file_mapping& m,
                                  std::optional<std::int32_t> (*over_digits)(
                                      std::span<const char>, std::int32_t) noexcept) noexcept;

}  // namespace remtools
