#include "common/read/input.hpp"

#include <utility>

#include "common/os/mapping.hpp"
#include "common/read/one_pass.hpp"
#include "common/read/packed_read.hpp"

namespace remtools {

std::optional<failure> input::read(byte_source& src) noexcept {
  if (file_mapping m = src.map_remaining(); !m.empty()) {
    mapped_read r = read_mapped(src, std::move(m));
    if (const failure* f = std::get_if<failure>(&r)) return *f;
    if (number_in_mapping* found = std::get_if<number_in_mapping>(&r)) {
      number_.emplace<mapped_number>(std::move(found->number));
      return keep(found->modulus);
    }
  }
  return keep(read_packed(src, number_.emplace<packed_number>()));
}

std::optional<failure> input::keep(const modulus_outcome& modulus) noexcept {
  if (const failure* f = modulus.failed()) return *f;
  modulus_ = modulus.value();
  return std::nullopt;
}

run_outcome input::read_and_run(byte_source& src, const method& m) noexcept {
  if (m.over_digits != nullptr) {
    if (const file_mapping mapping = src.map_remaining(); !mapping.empty()) {
      const one_pass_outcome o = read_in_one_pass(src, mapping, m.over_digits);
      if (const failure* f = std::get_if<failure>(&o)) return *f;
      if (const one_pass_answer* a = std::get_if<one_pass_answer>(&o)) {
        modulus_ = a->modulus;
        return a->remainder;
      }
    }
  }
  if (auto f = read(src)) return *f;
  return run(m);
}

run_outcome input::run(const method& m) const noexcept {
  if (const packed_number* number = packed()) return m.over_packed(*number, modulus_);
  std::int32_t r = 0;
  auto body = [&](const digit_string& number) noexcept { r = m.over_bytes(number, modulus_); };
  if (auto f = mapped()->over_number(body)) return *f;
  return r;
}

}  // namespace remtools
