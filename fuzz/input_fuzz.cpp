// The whole input path against a small model of the reading rules, with the bytes delivered in
// arbitrary pieces. Input: one byte that picks the pieces, then the standard input.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "common/bytes/ascii.hpp"
#include "common/bytes/scan.hpp"
#include "common/read/input.hpp"
#include "leftrem/fold.hpp"
#include "piece_source.hpp"
#include "rightrem/weigh.hpp"
#include "stored.hpp"

namespace {

using remtools::fault;

struct model_result {
  std::string number;
  std::optional<fault> refusal;
  std::string excerpt;  // for invalid and out-of-range moduli
  bool cut = false;     // the token is longer than its excerpt
  std::int32_t modulus = 1;
};

// The rules, written for clarity over a whole string.
model_result model(const std::string& s) {
  model_result m;
  std::size_t i = 0;
  const auto skip = [&] {
    while (i < s.size() && remtools::is_space(s[i]))
      ++i;
  };
  const auto word = [&] {
    const std::size_t from = i;
    while (i < s.size() && !remtools::is_space(s[i]))
      ++i;
    return s.substr(from, i - from);
  };
  skip();
  if (i == s.size()) return m;
  m.number = word();
  skip();
  if (i == s.size()) {
    m.refusal = fault::missing_modulus;
    return m;
  }
  const std::string token = word();
  std::size_t k = token[0] == '+' || token[0] == '-' ? 1 : 0;
  const bool negative = token[0] == '-';
  std::string digits;
  while (k < token.size() && remtools::is_digit(token[k]))
    digits += token[k++];
  if (digits.empty()) {
    m.refusal = fault::invalid_modulus;
    m.excerpt = token.substr(0, 40);
    m.cut = token.size() > 40;
    return m;
  }
  const std::size_t zeros = std::min(digits.find_first_not_of('0'), digits.size());
  digits.erase(0, zeros);
  const long long value = digits.size() > 10 ? -1 : digits.empty() ? 0 : std::stoll(digits);
  if (value < 0 || value > (negative ? 2147483648LL : 2147483647LL)) {
    m.refusal = fault::modulus_out_of_range;
    // Two or more leading zeros show as "0...".
    const std::size_t first = (token[0] == '+' || token[0] == '-') ? 1 : 0;
    m.excerpt = token.substr(0, first) +
                (zeros >= 2   ? "0..."
                 : zeros == 1 ? "0"
                              : "") +
                token.substr(first + zeros);
    m.cut = m.excerpt.size() > 40;
    m.excerpt.resize(std::min<std::size_t>(m.excerpt.size(), 40));
  } else if (value == 0) {
    m.refusal = fault::modulus_is_zero;
  } else {
    m.modulus = static_cast<std::int32_t>(negative ? -value : value);
  }
  return m;
}

std::vector<std::size_t> pieces(std::uint8_t pick) {
  switch (pick % 5) {
    case 0:
      return {SIZE_MAX};
    case 1:
      return {1};
    case 2:
      return {1, 3, 7, 13, 2, 5};
    case 3:
      return {4096};
    default: {
      std::vector<std::size_t> p;
      std::uint32_t x = pick;
      for (int i = 0; i < 16; ++i) {
        x = x * 1103515245u + 12345u;
        p.push_back((x >> 16) % 64 + 1);
      }
      return p;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::string in(reinterpret_cast<const char*>(data + 1), size - 1);
  const model_result want = model(in);

  testing_support::piece_source src(in, pieces(data[0]));
  remtools::input got;
  const std::optional<remtools::failure> f = got.read(src);
  const std::string number = testing_support::number_bytes(got);
  if (number != want.number) std::abort();
  if (f.has_value() != want.refusal.has_value()) std::abort();
  if (f) {
    if (f->what != *want.refusal) std::abort();
    const bool shows_token =
        f->what == fault::invalid_modulus || f->what == fault::modulus_out_of_range;
    // A refusal is told at once, with what had arrived of the token: all of it in one piece.
    // It is marked as cut only when more of the token had arrived than the excerpt holds.
    if (shows_token && (f->token.view().empty() || !want.excerpt.starts_with(f->token.view())))
      std::abort();
    if (shows_token && f->token.cut && (!want.cut || f->token.view() != want.excerpt)) std::abort();
    if (shows_token && data[0] % 5 == 0 &&
        (f->token.view() != want.excerpt || f->token.cut != want.cut)) {
      std::abort();
    }
    return 0;
  }
  if (got.modulus() != want.modulus) std::abort();
  // The packed form against the plain loops over the bytes; on digits alone, the two methods
  // must agree.
  const std::int32_t left = leftrem::fold_packed(*got.packed(), got.modulus());
  const std::int32_t right = rightrem::weigh_packed(*got.packed(), got.modulus());
  if (left != leftrem::fold_bytes({number.data(), number.size()}, got.modulus())) std::abort();
  if (right != rightrem::weigh_bytes({number.data(), number.size()}, got.modulus())) std::abort();
  if (remtools::find_nondigit_swar(number.data(), number.size()) == number.size() &&
      left != right) {
    std::abort();
  }
  return 0;
}
