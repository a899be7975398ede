// Every fast kernel of each program against that program's plain per-byte loop, on arbitrary
// bytes and an arbitrary 32-bit modulus.
//
// Input: 4 bytes of modulus (0 becomes 1), one mode byte, then the number. Mode bit 0 turns
// most bytes into digits and some into letters, so that the kernels see long runs with the odd
// byte of value 10 ... 79 and rarer ones of negative value; bits 1-4
// repeat the number, to reach the strides at which the kernels split their work; bits 5-7 all
// set split runs over 3 workers in parts of 64 bytes and more. The number is also packed,
// as a pipe delivers it, in pieces of a length that the modulus picks, and reduced in the one
// pass that must find no whitespace; its bytes' value (value_of_bytes) goes through every
// kernel of it.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "common/arith/byte_values.hpp"
#include "common/arith/reducer.hpp"
#include "common/bytes/scan.hpp"
#include "common/bytes/values.hpp"
#include "common/store/packed_number.hpp"
#include "common/work/parallel.hpp"
#include "leftrem/fold.hpp"
#include "rightrem/weigh.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 5) return 0;
  std::int32_t b;
  std::memcpy(&b, data, sizeof b);
  if (b == 0) b = 1;
  const std::uint8_t mode = data[4];
  std::string one(reinterpret_cast<const char*>(data + 5), size - 5);
  if (mode & 1) {
    for (char& c : one) {
      const auto u = static_cast<unsigned char>(c);
      if (u < 200) {
        c = static_cast<char>('0' + u % 10);
      } else if (u < 245) {
        c = static_cast<char>(':' + (u - 200));
      }
    }
  }
  std::string s;
  for (int i = 0; i <= (mode >> 1) % 16; ++i)
    s += one;

  const char* p = s.data();
  const std::size_t n = s.size();
  if (remtools::find_nondigit(p, n) != remtools::find_nondigit_swar(p, n) ||
      remtools::count_trailing_digits(p, n) != remtools::count_trailing_digits_swar(p, n) ||
      remtools::find_negative(p, n) != remtools::find_negative_swar(p, n) ||
      remtools::count_trailing_nonnegative(p, n) !=
          remtools::count_trailing_nonnegative_swar(p, n) ||
      remtools::find_space(p, n) != remtools::find_space_swar(p, n)) {
    std::abort();
  }
  // Threads cost more than the kernels on inputs this short, so only one in eight splits.
  remtools::force_split((mode >> 5) == 7 ? 3 : 1, 64);
  const auto v = remtools::digit_string::classify({s.data(), s.size()});
  const std::int32_t left = leftrem::fold_bytes({s.data(), s.size()}, b);
  const std::int32_t right = rightrem::weigh_bytes({s.data(), s.size()}, b);
  for (const remtools::kernel k : remtools::available_kernels()) {
    if (leftrem::fold_remainder(v, b, k) != left) std::abort();
    if (rightrem::weigh_remainder(v, b, k) != right) std::abort();
  }
  const bool digits_only = v.leading_digits() == s.size();
  const bool spaceless = s.find_first_of(" \t\n\v\f\r") == std::string::npos;
  // The value of the bytes as a number of their own by each kernel, and the look for whitespace
  // beside it.
  const remtools::reducer red(remtools::magnitude(b));
  const std::uint64_t value = remtools::value_of_bytes(p, n, red);
  for (const remtools::kernel k : remtools::available_kernels()) {
    bool spaced = false;
    if (remtools::value_of_bytes_by(k)(p, n, red) != value ||
        remtools::spaced_value_of_bytes_by(k)(p, n, red, spaced) != value || spaced == spaceless) {
      std::abort();
    }
  }
  if (leftrem::fold_digits({p, n}, b) !=
      (spaceless ? std::optional<std::int32_t>(left) : std::nullopt)) {
    std::abort();
  }
  if (rightrem::weigh_digits({p, n}, b) !=
      (spaceless ? std::optional<std::int32_t>(right) : std::nullopt)) {
    std::abort();
  }
  remtools::packed_number packed;
  const std::size_t piece = 1 + static_cast<std::uint32_t>(b) % 400;
  for (std::size_t i = 0; i < s.size(); i += piece) {
    const std::size_t k = std::min(piece, s.size() - i);
    if (!packed.append(s.data() + i, k, remtools::find_nondigit(s.data() + i, k) == k)) {
      std::abort();
    }
  }
  if (leftrem::fold_packed(packed, b) != left) std::abort();
  if (rightrem::weigh_packed(packed, b) != right) std::abort();
  // Two independent methods: on digits alone they must agree.
  if (digits_only && left != right) std::abort();
  return 0;
}
