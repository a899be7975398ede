// The output path on POSIX: every fixed buffer driven to its largest content, read back as it
// reaches the descriptor.
#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "common/frame/report.hpp"
#include "excerpt.hpp"

namespace {

using remtools::failure;
using remtools::fault;
using testing_support::escaped;
using testing_support::longest_escaped_token;

// The line as it reaches the descriptor, read back through a pipe.
template <class Write>
std::string written(Write write) {
  int p[2];
  EXPECT_EQ(::pipe(p), 0);
  write(p[1]);
  ::close(p[1]);
  std::string text;
  char block[256];
  ssize_t got;
  while ((got = ::read(p[0], block, sizeof block)) > 0)
    text.append(block, static_cast<std::size_t>(got));
  ::close(p[0]);
  return text;
}

// The longest diagnostic: the longest message that carries a token, with a whole excerpt of
// bytes that each take four characters, cut, ends with its newline.
TEST(Report, LongestDiagnosticIsWhole) {
  failure f{fault::invalid_modulus};
  for (const char c : longest_escaped_token())
    f.token.push(c);
  ASSERT_TRUE(f.token.full());
  f.token.cut = true;
  for (const std::string prog : {"rightrem", "leftrem"}) {
    std::string text = written([&](int fd) {
      const int saved = ::dup(STDERR_FILENO);
      ::dup2(fd, STDERR_FILENO);
      EXPECT_EQ(remtools::report(prog, f), 1);
      ::dup2(saved, STDERR_FILENO);
      ::close(saved);
    });
    EXPECT_EQ(text, prog + ": invalid modulus: " + escaped(longest_escaped_token()) + "...\n");
  }
}

// Every length of result line, each sign, up to the widest: a minus sign and ten digits.
TEST(Report, ResultLinesOfEveryWidth) {
  std::vector<std::int32_t> values = {0, INT32_MAX, -INT32_MAX, INT32_MIN};
  for (std::int64_t v = 9; v < INT32_MAX; v = v * 10 + 9) {
    values.push_back(static_cast<std::int32_t>(v));
    values.push_back(static_cast<std::int32_t>(-v));
  }
  for (const std::int32_t r : values) {
    std::optional<failure> f;
    EXPECT_EQ(written([&](int fd) { f = remtools::write_result_line(fd, r); }),
              std::to_string(r) + "\n");
    EXPECT_FALSE(f.has_value());
  }
}

}  // namespace
