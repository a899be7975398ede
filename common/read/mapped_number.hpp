// A number read in place in the mapping of a file, by two passes: the first finds it and reads
// the modulus after it, the second runs a loop over it.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>
#include <variant>

#include "common/bytes/digit_string.hpp"
#include "common/os/mapping.hpp"
#include "common/os/source.hpp"
#include "common/read/failure.hpp"
#include "common/read/outcome.hpp"

namespace remtools {

struct number_in_mapping;
struct fell_back;
using mapped_read = std::variant<number_in_mapping, fell_back, failure>;

// Owns the mapping that holds the number.
class mapped_number {
 public:
  // Runs f(number), number being the digit_string of the number's bytes, as the guarded read of
  // the mapping, by the rules of file_mapping::guard: its bytes are in view only there. A file
  // cut short meanwhile ends f early, and the read failure is returned.
  template <class F>
  std::optional<failure> over_number(F& f) const noexcept {
    static_assert(std::is_trivially_destructible_v<F>,
                  "a guarded read may be left by a long jump: f must own nothing to destroy");
    return over_number(
        [](void* arg, const digit_string& number) noexcept { (*static_cast<F*>(arg))(number); },
        &f);
  }
  std::optional<failure> over_number(void (*fn)(void*, const digit_string&) noexcept,
                                     void* arg) const noexcept;

 private:
  // Where the number lies in its mapping, and its runs of digits: offsets, which become a view
  // of its bytes only inside the guard.
  struct extent {
    std::size_t start = 0;
    std::size_t size = 0;
    std::size_t leading = 0;
    std::size_t trailing = 0;
    digit_string in(std::span<const char> bytes) const noexcept {
      return {bytes.subspan(start, size), leading, trailing};
    }
  };

  mapped_number(file_mapping m, std::size_t used, extent number) noexcept
      : mapping_(std::move(m)), used_(used), number_(number) {}

  friend mapped_read read_mapped(byte_source& src, file_mapping m) noexcept;

  file_mapping mapping_;
  std::size_t used_ = 0;  // bytes of the mapping that the number and modulus took
  extent number_;
};

// The number found whole in the mapping, and the modulus read after it, which may be refused.
struct number_in_mapping {
  mapped_number number;
  modulus_outcome modulus;
};

// The number does not end inside the mapping: the input is to be read as it comes, from the
// same position.
struct fell_back {};

// Reads the input from the mapping `m` of its rest, which `src` reads on from, by the rules of
// class input: whitespace, the number, then the modulus from the mapping and on from `src`.
// The whole number must end inside the mapping; if it does not, the file has no modulus or has
// grown since it was mapped, and the read falls back, `src` untouched. A file cut short under
// the scan is a read failure. Otherwise `src` is left just after the byte that decided the
// modulus. The scan is split over the workers once the number is long.
mapped_read read_mapped(byte_source& src, file_mapping m) noexcept;

}  // namespace remtools
