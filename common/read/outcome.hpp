// What a step of reading and running comes to: a value, or the failure that left none.
#pragma once

#include <cstdint>
#include <variant>

#include "common/read/failure.hpp"

namespace remtools {

template <class T>
class or_failure {
 public:
  or_failure(T value) noexcept : v_(std::in_place_index<0>, value) {}
  or_failure(const failure& f) noexcept : v_(std::in_place_index<1>, f) {}

  bool ok() const noexcept { return v_.index() == 0; }
  // Valid only when ok().
  T value() const noexcept { return *std::get_if<0>(&v_); }
  // Null when ok().
  const failure* failed() const noexcept { return std::get_if<1>(&v_); }

 private:
  std::variant<T, failure> v_;
};

// A run's remainder, or why there is none.
using run_outcome = or_failure<std::int32_t>;

// The modulus, or why there is none.
using modulus_outcome = or_failure<std::int32_t>;

}  // namespace remtools
