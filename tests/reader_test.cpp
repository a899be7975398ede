// The input rules: tokens, whitespace, every modulus form and every refusal, whatever pieces
// the bytes arrive in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "common/input.hpp"
#include "common/report.hpp"
#include "piece_source.hpp"
#include "temp_file.hpp"

namespace {

using remtools::failure;
using remtools::fault;

using testing_support::piece_source;
using testing_support::temp_file;

struct reader_case {
  const char* name;
  std::string in;
  std::string number;
  std::int32_t modulus = 1;  // when `refused` is empty
  std::optional<fault> refused = {};
  std::string token = {};           // the excerpt a refusal carries
  std::size_t consumed = SIZE_MAX;  // bytes read with one-byte pieces, when it matters
};

const reader_case cases[] = {
    {"one line", "17 5", "17", 5, {}, {}, 4},
    {"newline between", "17\n5\n", "17", 5, {}, {}, 5},
    {"tabs and carriage returns", "\t17\r\n5\r\n", "17", 5, {}, {}, 7},
    {"every separator", " \t\n\v\f\r17 \t\n\v\f\r5 \t\n", "17", 5, {}, {}, 16},
    {"empty input", "", "", 1},
    {"whitespace only", " \t\r\n\v\f ", "", 1},
    {"plus sign", "17 +5", "17", 5},
    {"minus sign", "17 -5", "17", -5},
    {"stops after the number", "17 5x", "17", 5, {}, {}, 5},
    {"later tokens unread", "17 5 99", "17", 5, {}, {}, 5},
    {"leading zeros beyond the excerpt", "17 " + std::string(60, '0') + "5\n", "17", 5},
    {"largest", "1 2147483647", "1", INT32_MAX},
    {"smallest", "1 -2147483648", "1", INT32_MIN},
    {"leading zeros in the number", "00017 5", "00017", 5},
    {"non-digit number", "-1 7", "-1", 7},
    {"high bytes in the number", "\x80\xff\x01 7", "\x80\xff\x01", 7},
    {"number ends at input end", "17", "17", 1, fault::missing_modulus},
    {"only whitespace after", "17 \n\n", "17", 1, fault::missing_modulus},
    {"letter", "17 x", "17", 1, fault::invalid_modulus, "x"},
    {"lone plus", "17 +", "17", 1, fault::invalid_modulus, "+"},
    {"lone minus then space", "17 - 5", "17", 1, fault::invalid_modulus, "-", 5},
    {"double sign", "17 --5", "17", 1, fault::invalid_modulus, "--5"},
    {"sign then letter", "17 +x5 9", "17", 1, fault::invalid_modulus, "+x5", 7},
    {"hex prefix reads as zero", "17 0x10", "17", 1, fault::modulus_is_zero, {}, 5},
    {"grouping stops the number", "17 1,000", "17", 1},
    {"control bytes kept raw", "17 \x1b[2J\n", "17", 1, fault::invalid_modulus, "\x1b[2J"},
    {"long bad token cut at 40", "17 " + std::string(100, 'x'), "17", 1, fault::invalid_modulus,
     std::string(40, 'x'), 43},
    {"just above the top", "17 2147483648", "17", 1, fault::modulus_out_of_range, "2147483648"},
    {"just below the bottom", "17 -2147483649", "17", 1, fault::modulus_out_of_range,
     "-2147483649"},
    {"far out of range", "17 99999999999999999999x y", "17", 1, fault::modulus_out_of_range,
     "99999999999999999999x", 25},
    {"long out of range cut at 40", "17 1" + std::string(50, '0'), "17", 1,
     fault::modulus_out_of_range, "1" + std::string(39, '0'), 43},
    {"zero", "17 0", "17", 1, fault::modulus_is_zero},
    {"negative zero", "17 -0\n", "17", 1, fault::modulus_is_zero, {}, 6},
    {"many zeros", "17 0000 5", "17", 1, fault::modulus_is_zero},
};

TEST(Reader, TokensAndModulusInAnyPieces) {
  for (const reader_case& c : cases) {
    for (const std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{7}, SIZE_MAX}) {
      SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
      piece_source src(c.in, piece);
      remtools::input in;
      const std::optional<failure> f = in.read(src);
      EXPECT_EQ(std::string(in.number().bytes().data(), in.number().size()), c.number);
      if (c.refused) {
        ASSERT_TRUE(f.has_value());
        EXPECT_EQ(f->what, *c.refused);
        if (f->what == fault::invalid_modulus || f->what == fault::modulus_out_of_range) {
          EXPECT_EQ(f->token.view(), c.token);
        }
      } else {
        ASSERT_FALSE(f.has_value()) << remtools::describe(*f);
        EXPECT_EQ(in.modulus(), c.modulus);
      }
      if (piece == 1 && c.consumed != SIZE_MAX) {
        EXPECT_EQ(src.sent(), c.consumed);
      }
    }
  }
}

TEST(Reader, DigitRunsAtBothEnds) {
  struct run_case {
    std::string in;
    std::size_t leading, trailing;
  } runs[] = {
      {"12345 7", 5, 5}, {"-1 7", 0, 1}, {"1a2b3 7", 1, 1}, {"12ab 7", 2, 0},
      {"ab34 7", 0, 2},  {"x 7", 0, 0},  {"99999-", 5, 0},
  };
  for (const auto& r : runs) {
    SCOPED_TRACE(r.in);
    piece_source src(r.in, 3);
    remtools::input in;
    in.read(src);
    EXPECT_EQ(in.number().leading_digits(), r.leading);
    EXPECT_EQ(in.number().trailing_digits(), r.trailing);
  }
}

// Lengths that put the end of the number on each boundary of the reader: its first buffer
// (64 KiB), its largest read (1 MiB) and the huge-page steps in which the buffer grows by
// doubling.
TEST(Reader, NumberEndingAtEveryBufferBoundary) {
  for (const std::size_t boundary :
       {std::size_t{64} << 10, std::size_t{1} << 20, std::size_t{2} << 20, std::size_t{4} << 20}) {
    for (const std::size_t n : {boundary - 1, boundary, boundary + 1}) {
      std::string digits(n, '7');
      digits[n / 3] = '-';
      for (const std::size_t piece : {std::size_t{4096}, std::size_t{65536}, SIZE_MAX}) {
        SCOPED_TRACE(std::to_string(n) + " digits in pieces of " + std::to_string(piece));
        piece_source src(digits + "\n-2147483648 trailing", piece);
        remtools::input in;
        ASSERT_FALSE(in.read(src).has_value());
        EXPECT_EQ(std::string(in.number().bytes().data(), in.number().size()), digits);
        EXPECT_EQ(in.number().leading_digits(), n / 3);
        EXPECT_EQ(in.number().trailing_digits(), n - n / 3 - 1);
        EXPECT_EQ(in.modulus(), INT32_MIN);
      }
    }
  }
}

TEST(Reader, ReadErrorsAnywhereBeforeTheAnswer) {
  const std::string in = "  12345 +678 junk";
  for (std::size_t at = 0; at <= 12; ++at) {
    SCOPED_TRACE("error after " + std::to_string(at) + " bytes");
    piece_source src(in, 1, at, EIO);
    remtools::input parsed;
    const auto f = parsed.read(src);
    ASSERT_TRUE(f.has_value());
    EXPECT_EQ(f->what, fault::cannot_read);
    EXPECT_EQ(f->error_number, EIO);
  }
  piece_source src(in, 1, 13, EIO);  // the modulus ended at byte 13: no further read
  remtools::input parsed;
  EXPECT_FALSE(parsed.read(src).has_value());
  EXPECT_EQ(parsed.modulus(), 678);
}

// A regular file large enough to be mapped: the same rules, and a file cut short under the
// loop is a read failure, not a crash.
class MappedFile : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(file_.is_open()); }

  // Writes the parts as the whole file and reads it from its start into `in_`.
  std::optional<failure> read_file(std::initializer_list<std::string_view> parts) {
    std::string content;
    for (const std::string_view part : parts)
      content += part;
    EXPECT_TRUE(file_.write(content));
    EXPECT_TRUE(file_.seek(0));
    remtools::handle_source src(file_.handle());
    return in_.read(src);
  }

  // Whether this system's side maps a large file at all, rather than reading it.
  static bool maps_files() {
    temp_file f;
    const bool made = f.write(std::string(1 << 20, '1')) && f.seek(0);
    return made && !remtools::handle_source(f.handle()).map_remaining().empty();
  }

  temp_file file_;
  remtools::input in_;
};

std::int32_t byte_sum(const remtools::digit_string& a, std::int32_t) noexcept {
  std::int32_t sum = 0;
  for (const char c : a.bytes())
    sum += c;
  return sum;
}

TEST_F(MappedFile, ReadsTheSameAndStopsAfterTheModulus) {
  const std::string digits(3 << 20, '4');
  ASSERT_FALSE(read_file({"  ", digits, " 7\nrest"}).has_value());
  EXPECT_EQ(in_.number().size(), digits.size());
  EXPECT_EQ(in_.number().leading_digits(), digits.size());
  EXPECT_EQ(in_.modulus(), 7);
  // Just after the modulus: the newline that ended it is left for the next reader.
  EXPECT_EQ(file_.position(), static_cast<std::int64_t>(digits.size() + 4));
}

TEST_F(MappedFile, ModulusRunningToTheEndOfTheFile) {
  ASSERT_FALSE(read_file({std::string(2 << 20, '1'), " -12"}).has_value());
  EXPECT_EQ(in_.modulus(), -12);
}

TEST_F(MappedFile, NumberRunningToTheEndOfTheFile) {
  const auto f = read_file({" ", std::string(2 << 20, '1')});
  ASSERT_TRUE(f.has_value());
  EXPECT_EQ(f->what, fault::missing_modulus);
}

TEST_F(MappedFile, CutShortWhileTheLoopRuns) {
  if (!maps_files()) GTEST_SKIP() << "this system's side reads files into memory";
  ASSERT_FALSE(read_file({std::string(4 << 20, '9'), " 7\n"}).has_value());
  ASSERT_TRUE(file_.truncate(0));
  std::int32_t r = 0;
  const auto f = in_.run(byte_sum, r);
  ASSERT_TRUE(f.has_value());
  EXPECT_EQ(f->what, fault::cannot_read);
  EXPECT_EQ(f->error_number, EIO);
}

// The system's own text for an error code, as a diagnostic ends with it.
std::string system_text(int code) {
  char text[256];
  return std::string(remtools::error_text(code, text, sizeof text));
}

TEST(Report, Messages) {
  const auto with_token = [](fault what, std::string token) {
    failure f{what};
    for (const char c : token)
      f.token.push(c);
    return f;
  };
  const struct {
    failure f;
    std::string text;
  } messages[] = {
      {{fault::missing_modulus}, "missing modulus"},
      {with_token(fault::invalid_modulus, "abc"), "invalid modulus: abc"},
      {with_token(fault::invalid_modulus, "\x1b[2J\\\x7f\x80\xff"),
       "invalid modulus: \\x1b[2J\\\\\\x7f\\x80\\xff"},
      {with_token(fault::modulus_out_of_range, "-2147483649"), "modulus out of range: -2147483649"},
      {{fault::modulus_is_zero}, "modulus is zero"},
      {{fault::cannot_read, EISDIR}, "cannot read standard input: " + system_text(EISDIR)},
      {{fault::out_of_memory}, "out of memory reading the number"},
      {{fault::cannot_write, ENOSPC}, "cannot write standard output: " + system_text(ENOSPC)},
  };
  for (const auto& m : messages)
    EXPECT_EQ(remtools::describe(m.f), m.text);
}

// Whatever the system's words, they end the line as a clause: no period, line end or space
// after them, and cut to the room given.
TEST(Report, SystemTextEndsAsAClause) {
  for (const int code : {1, 2, 5, 6, 9, 12, 21, 28, 32, 109, 232, 0x7fff}) {
    SCOPED_TRACE(code);
    const std::string text = system_text(code);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos);
    EXPECT_NE(text.back(), '.');
    EXPECT_NE(text.back(), ' ');
    char small[5];
    EXPECT_EQ(remtools::error_text(code, small, sizeof small), text.substr(0, sizeof small));
  }
}

}  // namespace
