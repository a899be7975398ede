// Reading the two tokens: the number, stored whole, then the modulus.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <type_traits>

#include "common/bytes/digit_string.hpp"
#include "common/os/buffer.hpp"
#include "common/os/mapping.hpp"
#include "common/os/source.hpp"
#include "common/read/failure.hpp"
#include "common/read/modulus.hpp"
#include "common/store/packed_number.hpp"

namespace remtools {

class packing_thread;

// Owns the number's bytes for its lifetime.
//
// Rules: whitespace (see is_space) is skipped; the number is every following byte up to the
// next whitespace or the end of the input, whatever those bytes are. If the input holds no
// number, the modulus is not read and the number is empty. Otherwise the modulus follows as
// modulus_parser describes, and reading stops as soon as it is decided: nothing after it is
// used, so an open pipe gets its answer at once, and a seekable input is left positioned just
// after the byte that decided the modulus.
//
// A large regular file is mapped rather than copied, and the number is read in place; from a
// pipe, a terminal or anything else the number is packed as it arrives (packed_number), a long
// one by a thread of its own while the reading thread reads on (packing_thread).
class input {
 public:
  std::optional<failure> read(byte_source& src) noexcept;

  // Where the number is: in a mapping, or packed.
  bool is_mapped() const noexcept { return !mapping_.empty(); }
  const packed_number& packed() const noexcept { return packed_; }

  // Runs f(number), number being the mapped number's digit_string, as the guarded read of its
  // mapping, by the rules of file_mapping::guard: its bytes are in view only there. A file cut
  // short meanwhile ends f early, and the read failure is returned.
  template <class F>
  std::optional<failure> over_mapped_number(F& f) const noexcept {
    static_assert(std::is_trivially_destructible_v<F>,
                  "a guarded read may be left by a long jump: f must own nothing to destroy");
    return over_mapped_number(
        [](void* arg, const digit_string& number) noexcept { (*static_cast<F*>(arg))(number); },
        &f);
  }
  std::optional<failure> over_mapped_number(void (*fn)(void*, const digit_string&) noexcept,
                                            void* arg) const noexcept;

  // 1 while the number is empty, so that any remainder loop may run over it.
  std::int32_t modulus() const noexcept { return modulus_; }

  // A program's remainder loop, over either form of the number; both give the result of its
  // plain per-byte loop over the number's bytes.
  // over_digits gives the result in one pass for bytes that hold no whitespace, and nothing for
  // any others; it may be null.
  struct method {
    std::int32_t (*over_bytes)(const digit_string&, std::int32_t) noexcept;
    std::int32_t (*over_packed)(const packed_number&, std::int32_t) noexcept;
    std::optional<std::int32_t> (*over_digits)(std::span<const char>, std::int32_t) noexcept;
  };

  // r = the method's result for the number and the modulus. If the number lies in a mapped
  // file that is cut short before the loop is done, the run ends with a read failure instead of
  // a crash or another number's result.
  std::optional<failure> run(const method& m, std::int32_t& r) const noexcept;

  // read(src), then run(m, r); but a mapped file that holds just the number, the modulus and
  // whitespace, as most do, is read in one pass: the modulus is taken from the file's end, and
  // the number checked and reduced at once by m.over_digits. Any other file takes the two
  // passes of read and run, with the same results.
  std::optional<failure> read_and_run(byte_source& src, const method& m, std::int32_t& r) noexcept;

 private:
  std::optional<failure> read_mapped(byte_source& src, file_mapping m, bool& fell_back) noexcept;
  std::optional<failure> read_packed(byte_source& src) noexcept;
  std::optional<failure> read_behind(byte_source& src, packing_thread& packer) noexcept;
  std::optional<failure> modulus_after(byte_source& src, const char* p, const char* end,
                                       bool at_end) noexcept;
  bool read_in_one_pass(byte_source& src, const file_mapping& m, const method& way, std::int32_t& r,
                        std::optional<failure>& f) noexcept;
  std::optional<failure> finish_modulus(byte_source& src, modulus_parser& parser) noexcept;

  // Where the mapped number lies in its mapping, and its runs of digits: offsets, which become
  // a view of its bytes only inside the guard.
  struct mapped_extent {
    std::size_t start = 0;
    std::size_t size = 0;
    std::size_t leading = 0;
    std::size_t trailing = 0;
    digit_string in(std::span<const char> bytes) const noexcept {
      return {bytes.subspan(start, size), leading, trailing};
    }
  };

  file_mapping mapping_;
  std::size_t mapped_used_ = 0;  // bytes of the mapping that the number and modulus took
  mapped_extent mapped_number_;
  packed_number packed_;
  std::int32_t modulus_ = 1;
};

}  // namespace remtools
