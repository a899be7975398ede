#include "common/bytes/neon/scan.hpp"

#include <arm_neon.h>

#include <cstdint>

#include "common/machine/builtins.hpp"

namespace remtools {
namespace {

// Each byte of the 16 at `p` minus '0': a digit gives 0 ... 9, every other byte 10 ... 255.
inline uint8x16_t offsets(const char* p) noexcept {
  return vsubq_u8(vld1q_u8(reinterpret_cast<const std::uint8_t*>(p)), vdupq_n_u8('0'));
}

// Index of the first non-digit among the 16 bytes whose offsets are `d`, or 16 when there is
// none. The narrowing shift leaves four bits per byte, all set for a non-digit.
inline std::size_t first_nondigit(uint8x16_t d) noexcept {
  const uint8x16_t bad = vcgtq_u8(d, vdupq_n_u8(9));
  const std::uint64_t nibbles =
      vget_lane_u64(vreinterpret_u64_u8(vshrn_n_u16(vreinterpretq_u16_u8(bad), 4)), 0);
  return nibbles == 0 ? 16 : static_cast<std::size_t>(count_trailing_zeros(nibbles)) / 4;
}

}  // namespace

std::size_t find_nondigit_neon(const char* p, std::size_t n) noexcept {
  const std::size_t whole = n / 64 * 64;
  for (const char* q = p; q != p + whole; q += 64) {
    const uint8x16_t d0 = offsets(q);
    const uint8x16_t d1 = offsets(q + 16);
    const uint8x16_t d2 = offsets(q + 32);
    const uint8x16_t d3 = offsets(q + 48);
    if (vmaxvq_u8(vmaxq_u8(vmaxq_u8(d0, d1), vmaxq_u8(d2, d3))) > 9) {
      std::size_t k = first_nondigit(d0);
      if (k == 16) k = 16 + first_nondigit(d1);
      if (k == 32) k = 32 + first_nondigit(d2);
      if (k == 48) k = 48 + first_nondigit(d3);
      return static_cast<std::size_t>(q - p) + k;
    }
  }
  std::size_t i = whole;
  for (; i + 16 <= n; i += 16) {
    const std::size_t k = first_nondigit(offsets(p + i));
    if (k != 16) return i + k;
  }
  for (; i < n; ++i) {
    if (static_cast<unsigned char>(p[i] - '0') > 9) return i;
  }
  return n;
}

}  // namespace remtools
