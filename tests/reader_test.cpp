// The input rules: tokens, whitespace, every modulus form and every refusal, whatever pieces
// the bytes arrive in.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#endif

#include "common/frame/report.hpp"
#include "common/read/input.hpp"
#include "common/work/parallel.hpp"
#include "excerpt.hpp"
#include "leftrem/fold.hpp"
#include "piece_source.hpp"
#include "rightrem/weigh.hpp"
#include "stored.hpp"
#include "temp_file.hpp"

namespace {

using remtools::failure;
using remtools::fault;

using testing_support::escaped;
using testing_support::longest_escaped_token;
using testing_support::piece_source;
using testing_support::temp_file;

struct reader_case {
  const char* name;
  std::string in;
  std::string number;
  std::int32_t modulus = 1;  // when `refused` is empty
  std::optional<fault> refused = {};
  std::string token = {};           // the excerpt a refusal carries, "..." when cut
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
    {"sign then letter", "17 +x5 9", "17", 1, fault::invalid_modulus, "+x5", 5},
    {"hex prefix reads as zero", "17 0x10", "17", 1, fault::modulus_is_zero, {}, 5},
    {"grouping stops the number", "17 1,000", "17", 1},
    {"control bytes kept raw", "17 \x1b[2J\n", "17", 1, fault::invalid_modulus, "\x1b[2J"},
    {"long bad token cut at 40", "17 " + std::string(100, 'x'), "17", 1, fault::invalid_modulus,
     std::string(40, 'x') + "...", 4},
    {"bad token of just 40 bytes", "17 " + std::string(40, 'x') + " 5", "17", 1,
     fault::invalid_modulus, std::string(40, 'x')},
    {"just above the top", "17 2147483648", "17", 1, fault::modulus_out_of_range, "2147483648"},
    {"just below the bottom", "17 -2147483649", "17", 1, fault::modulus_out_of_range,
     "-2147483649"},
    {"far out of range", "17 99999999999999999999x y", "17", 1, fault::modulus_out_of_range,
     "99999999999999999999x", 13},
    {"long out of range cut at 40", "17 1" + std::string(50, '0'), "17", 1,
     fault::modulus_out_of_range, "1" + std::string(39, '0') + "...", 14},
    {"out of range of just 40 digits", "17 1" + std::string(39, '0') + "\n", "17", 1,
     fault::modulus_out_of_range, "1" + std::string(39, '0')},
    {"out of range cut at a letter", "17 1" + std::string(39, '0') + "x", "17", 1,
     fault::modulus_out_of_range, "1" + std::string(39, '0') + "..."},
    {"out of range after many zeros", "17 " + std::string(60, '0') + "2147483648 ", "17", 1,
     fault::modulus_out_of_range, "0...2147483648"},
    {"below the bottom after zeros", "17 -00002147483649", "17", 1, fault::modulus_out_of_range,
     "-0...2147483649"},
    {"one leading zero is shown", "17 +02147483648", "17", 1, fault::modulus_out_of_range,
     "+02147483648"},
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
      EXPECT_EQ(testing_support::number_bytes(in), c.number);
      if (c.refused) {
        ASSERT_TRUE(f.has_value());
        EXPECT_EQ(f->what, *c.refused);
        if (f->what == fault::invalid_modulus || f->what == fault::modulus_out_of_range) {
          // Refused at once: the excerpt holds what had arrived, all of it in one piece, and
          // is marked as cut only when more of the token had arrived than it holds.
          const std::string shown = std::string(f->token.view()) + (f->token.cut ? "..." : "");
          if (piece == SIZE_MAX) {
            EXPECT_EQ(shown, c.token);
          } else {
            EXPECT_FALSE(f->token.view().empty());
            EXPECT_TRUE(c.token.starts_with(f->token.view())) << f->token.view();
            if (f->token.cut) {
              EXPECT_EQ(shown, c.token);
            }
          }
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

// Lengths that put the end of the number on each boundary of the reader: its first buffer
// (64 KiB), its largest read (1 MiB) and the huge-page steps in which the store grows by
// doubling. The number is packed as it arrives, so both programs' loops over the packed form
// must give what their plain loops give over the bytes.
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
        ASSERT_EQ(in.mapped(), nullptr);
        EXPECT_EQ(testing_support::number_bytes(in), digits);
        EXPECT_EQ(in.modulus(), INT32_MIN);
        for (const std::int32_t b : {INT32_MIN, 7}) {
          EXPECT_EQ(leftrem::fold_packed(*in.packed(), b),
                    leftrem::fold_bytes({digits.data(), digits.size()}, b));
          EXPECT_EQ(rightrem::weigh_packed(*in.packed(), b),
                    rightrem::weigh_bytes({digits.data(), digits.size()}, b));
        }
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

// A regular file large enough to be mapped: the same rules from wherever the descriptor stands,
// and a file cut short under the reader or the loop is a read failure, not a crash.
class MappedFile : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(file_.is_open()); }

  // Makes `content` the whole file and stands the handle at `offset`.
  void write_file(std::string_view content, std::size_t offset = 0) {
    ASSERT_TRUE(file_.truncate(0));
    ASSERT_TRUE(file_.seek(0));
    ASSERT_TRUE(file_.write(content));
    ASSERT_TRUE(file_.seek(offset));
  }

  // Writes the parts as the whole file and reads it from its start into `in_`.
  std::optional<failure> read_file(std::initializer_list<std::string_view> parts) {
    std::string content;
    for (const std::string_view part : parts)
      content += part;
    write_file(content);
    remtools::handle_source src(fd());
    return in_.read(src);
  }

  remtools::native_handle fd() const { return file_.handle(); }
  std::size_t position() const { return static_cast<std::size_t>(file_.position()); }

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

std::int32_t not_packed(const remtools::packed_number&, std::int32_t) noexcept {
  ADD_FAILURE() << "a mapped number read as a packed one";
  return 0;
}

const std::size_t page = testing_support::page_size();

// Digits that change along the number, so that a window shifted by any amount reads another one.
std::string varied_digits(std::size_t n) {
  std::string s(n, '0');
  for (std::size_t i = 0; i < n; ++i)
    s[i] = static_cast<char>('0' + (i * 7 + i / 10) % 10);
  return s;
}

// The ways a one pass may take the number's bytes: through the mapping, as small files are, or
// copied from the file, as long ones in small pages are; each must give the same outcome.
using way = remtools::file_mapping::way;
std::string way_name(way w) {
  return w == way::copied ? "copied" : "mapped";
}

TEST_F(MappedFile, ReadsTheSameAndStopsAfterTheModulus) {
  const std::string digits(3 << 20, '4');
  ASSERT_FALSE(read_file({"  ", digits, " 7\nrest"}).has_value());
  ASSERT_EQ(in_.mapped() != nullptr, maps_files());
  EXPECT_EQ(testing_support::number_bytes(in_), digits);
  EXPECT_EQ(in_.modulus(), 7);
  // Just after the modulus: the newline that ended it is left for the next reader.
  EXPECT_EQ(position(), digits.size() + 4);
}

// The runs of digits at both ends of a mapped number, which the kernels take.
TEST_F(MappedFile, DigitRunsAtBothEnds) {
  if (!maps_files()) GTEST_SKIP() << "this system's side reads files into memory";
  struct run_case {
    std::string in;
    std::size_t leading, trailing;
  } runs[] = {
      {"12345 7", 5, 5}, {"-1 7", 0, 1}, {"1a2b3 7", 1, 1},  {"12ab 7", 2, 0},
      {"ab34 7", 0, 2},  {"x 7", 0, 0},  {"99999- 7", 5, 0},
  };
  for (const auto& r : runs) {
    SCOPED_TRACE(r.in);
    write_file(r.in + "\n" + std::string(70000, 'x'));
    remtools::handle_source src(fd());
    remtools::input in;
    ASSERT_FALSE(in.read(src).has_value());
    ASSERT_NE(in.mapped(), nullptr);
    const auto [leading, trailing] = testing_support::mapped_runs(in);
    EXPECT_EQ(leading, r.leading);
    EXPECT_EQ(trailing, r.trailing);
  }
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

// The input starts where the descriptor stands. Before it lie lines that are valid on their own,
// so a mapping from the file's start or from the offset's page start reads another number; the
// files end well inside a page, on a page boundary, or one byte past one, where a mapping that
// is short by the offset within its page ends before the modulus does.
TEST_F(MappedFile, ReadsFromTheOffsetOnly) {
  struct shape {
    const char* name;
    std::string head, tail;       // around the digits
    std::size_t end_in_page;      // where the file ends within its last page; SIZE_MAX: anywhere
    std::int32_t modulus;         // 1 for none
    std::size_t stop_before_end;  // bytes after the reader's final position
  };
  const shape shapes[] = {
      {"modulus inside, more after", " ", " 7\nrest", SIZE_MAX, 7, 5},
      {"modulus at the last byte, on a page boundary", "\n", "\t-12", 0, -12, 0},
      {"modulus across into a last page of one byte", " ", " 2147483647", 1, INT32_MAX, 0},
      {"number to the end of the file", " ", "", SIZE_MAX, 1, 0},
      {"number to the end of the file, on a page boundary", " ", "", 0, 1, 0},
  };
  for (const std::size_t offset :
       {std::size_t{1}, std::size_t{1000}, page, 2 * page - 3, 2 * page + 1000}) {
    std::string before;
    while (before.size() < offset)
      before += "31 7\n";
    before.resize(offset);
    for (const shape& s : shapes) {
      SCOPED_TRACE(std::string(s.name) + ", from offset " + std::to_string(offset));
      std::size_t n = 70000;  // past the smallest size that is mapped
      if (s.end_in_page != SIZE_MAX) {
        const std::size_t end = offset + s.head.size() + n + s.tail.size();
        n += (s.end_in_page + page - end % page) % page;
      }
      const std::string digits = varied_digits(n);
      const std::string content = before + s.head + digits + s.tail;
      ASSERT_GE(content.size() - offset, std::size_t{64} << 10);
      if (s.end_in_page != SIZE_MAX) {
        ASSERT_EQ(content.size() % page, s.end_in_page);
      }
      write_file(content, offset);
      remtools::handle_source src(fd());
      remtools::input in;
      const std::optional<failure> f = in.read(src);
      const std::string got = testing_support::number_bytes(in);
      EXPECT_TRUE(got == digits) << "number of " << got.size() << " bytes, starting "
                                 << got.substr(0, 20);
      if (s.modulus == 1) {
        ASSERT_TRUE(f.has_value());
        EXPECT_EQ(f->what, fault::missing_modulus) << remtools::describe(*f);
      } else {
        ASSERT_FALSE(f.has_value()) << remtools::describe(*f);
        EXPECT_EQ(in.modulus(), s.modulus);
      }
      EXPECT_EQ(position(), content.size() - s.stop_before_end);
    }
  }
}

// The mapping holds the size the file had when the source was made; a file that shrinks before
// the scan reaches the end of that is cut short, not a number that ends early. A cut inside a
// page leaves no fault: the system shows zero bytes after it, which must not pass for input
// either (here they would make an invalid modulus).
TEST_F(MappedFile, CutShortBeforeTheScan) {
  if (!maps_files()) GTEST_SKIP() << "this system's side reads files into memory";
  for (const std::size_t offset : {std::size_t{0}, std::size_t{1000}}) {
    const std::size_t number_end = offset + (1 << 20);
    for (const std::size_t cut : {offset + 10, number_end + 1000}) {
      SCOPED_TRACE("from offset " + std::to_string(offset) + ", cut to " + std::to_string(cut));
      write_file(
          std::string(offset, 'x') + std::string(1 << 20, '9') + std::string(3000, ' ') + "7\n",
          offset);
      remtools::handle_source src(fd());
      ASSERT_TRUE(file_.truncate(cut));
      remtools::input in;
      const auto f = in.read(src);
      ASSERT_TRUE(f.has_value());
      EXPECT_EQ(f->what, fault::cannot_read) << remtools::describe(*f);
      EXPECT_EQ(f->error_number, EIO);
    }
  }
}

// The scan for the number's end, split over the workers in stretches of a kilobyte: the end
// and the runs of digits at both ends are found wherever they fall, whatever the thread count.
TEST_F(MappedFile, ScanSplitOverThreads) {
  if (!maps_files()) GTEST_SKIP() << "this system's side reads files into memory";
  const std::string digits = varied_digits(300000);
  struct shape {
    std::size_t end;                 // where whitespace ends the number
    std::vector<std::size_t> other;  // where a byte that is not a digit stands
  };
  const shape shapes[] = {
      {300000, {}},
      {1023, {}},
      {1024, {}},
      {1025, {5}},
      {150000, {0, 149999}},
      {299999, {77777}},
      {200000, {1024, 2048}},
      {300000, {299999}},
  };
  for (const unsigned workers : {1u, 2u, 3u, 7u}) {
    remtools::force_split(workers, 4096);
    for (const shape& sh : shapes) {
      SCOPED_TRACE(std::to_string(workers) + " workers, end at " + std::to_string(sh.end));
      std::string content = digits;
      for (const std::size_t i : sh.other)
        content[i] = 'x';
      content.resize(sh.end);
      const std::string number = content;
      content += "\n7 " + digits;
      write_file(content);
      remtools::handle_source src(fd());
      remtools::input in;
      ASSERT_FALSE(in.read(src).has_value());
      ASSERT_NE(in.mapped(), nullptr);
      const auto want = remtools::digit_string::classify({number.data(), number.size()});
      EXPECT_EQ(testing_support::number_bytes(in), number);
      const auto [leading, trailing] = testing_support::mapped_runs(in);
      EXPECT_EQ(leading, want.leading_digits());
      EXPECT_EQ(trailing, want.trailing_digits());
      EXPECT_EQ(in.modulus(), 7);
    }
  }
  remtools::force_split(0, 0);
}

// How many times a second pass has run over a mapped number, through counted_methods.
int second_passes = 0;

template <std::int32_t (*over_bytes)(const remtools::digit_string&, std::int32_t) noexcept>
std::int32_t counted(const remtools::digit_string& a, std::int32_t b) noexcept {
  ++second_passes;
  return over_bytes(a, b);
}

const remtools::input::method counted_methods[] = {
    {counted<leftrem::fold_remainder>, leftrem::fold_packed, leftrem::fold_digits},
    {counted<rightrem::weigh_remainder>, rightrem::weigh_packed, rightrem::weigh_digits}};

// One read's outcome: its failure, or its remainder and where it left the input.
struct outcome {
  remtools::run_outcome run;
  std::size_t position = 0;
};

void expect_same_outcome(const outcome& one, const outcome& two) {
  ASSERT_EQ(one.run.ok(), two.run.ok());
  if (!one.run.ok()) {
    EXPECT_EQ(remtools::describe(*one.run.failed()), remtools::describe(*two.run.failed()));
  } else {
    EXPECT_EQ(one.run.value(), two.run.value());
    EXPECT_EQ(one.position, two.position);
  }
}

// The outcome of read(src), then run(m), the two passes of a mapped file.
remtools::run_outcome read_then_run(remtools::input& in, remtools::byte_source& src,
                                    const remtools::input::method& m) {
  if (const std::optional<failure> f = in.read(src)) return *f;
  return in.run(m);
}

// A file of the number, the modulus and whitespace is read in one pass, any other in two: the
// same line, the same refusal and the same position after the modulus either way, from the
// file's start or from an offset, the number in place or copied. A modulus may end the file, with
// no byte after it.
TEST_F(MappedFile, OnePassAndTwoPassesAgree) {
  const std::string digits = varied_digits(200003);
  struct shape {
    std::string content;
    bool two_passes;  // the loop goes through the number's bytes after a first pass
  } const shapes[] = {
      {digits + " 7\n", false},       {digits + "\n-2147483648", false},
      {digits + " 7", false},         {"\t" + digits + " +97 \n\n", false},
      {digits + " 7 rest\n", true},   {digits + " 7x\n", false},
      {"-" + digits + " 7\n", false}, {digits + "5 - 7\n", false},
      {digits + " 0\n", false},       {digits + " +0", false},
      {digits + " -", false},         {digits + " 99999999999\n", false},
      {digits + " 1 \x80\n", true},   {digits.substr(0, 99) + "\n" + digits + " 7\n", false},
  };
  for (const auto& [workers, w] : {std::pair{1u, way::by_cost}, std::pair{7u, way::by_cost},
                                   std::pair{1u, way::copied}, std::pair{7u, way::copied}}) {
    remtools::force_split(workers, 16 << 10);
    remtools::file_mapping::force_way(w);
    const std::size_t offset = workers == 1 ? 0 : 1000;  // bytes before the input, not read
    for (const shape& sh : shapes) {
      const std::string& content = sh.content;
      for (const auto& method : counted_methods) {
        SCOPED_TRACE(way_name(w) + ", " + std::to_string(workers) + " workers, from offset " +
                     std::to_string(offset) + ", file ending " +
                     content.substr(content.size() - 12) + ", method " +
                     std::to_string(&method - counted_methods));
        write_file(std::string(offset, '5') + content, offset);
        remtools::handle_source two_src(fd());
        remtools::input two;
        const remtools::run_outcome two_run = read_then_run(two, two_src, method);
        const std::size_t two_position = position();

        ASSERT_TRUE(file_.seek(offset));
        remtools::handle_source one_src(fd());
        remtools::input one;
        second_passes = 0;
        const remtools::run_outcome one_run = one.read_and_run(one_src, method);
        if (maps_files()) {
          EXPECT_EQ(second_passes != 0, sh.two_passes);
        }
        expect_same_outcome({one_run, position()}, {two_run, two_position});
      }
    }
  }
  remtools::force_split(0, 0);
  remtools::file_mapping::force_way(way::by_cost);
}

// A file whose reads go past the page cache (O_DIRECT, which a parent may have opened it with)
// takes only aligned blocks: from any offset, of any size, with a modulus that ends it or bytes
// after it, and where copying is asked for, it reads as the same file opened plainly.
TEST_F(MappedFile, ReadPastThePageCache) {
  const std::string digits = varied_digits(5 << 20);
  const std::string shapes[] = {
      "123456789012345678901234567890 97\n",
      "17 5 rest\n",
      "-12345 7",
      " \n",
      "-" + digits + " 2147483647\n",
      digits.substr(0, 70000) + "." + digits.substr(0, 9000) + " -1000003",
      digits + " 7 rest\n",
  };
  for (const way w : {way::by_cost, way::copied}) {
    remtools::file_mapping::force_way(w);
    for (const std::string& shape : shapes) {
      for (const std::size_t offset : {std::size_t{0}, std::size_t{6}, page + 1}) {
        const std::string content = std::string(offset, '5') + shape;
        for (const auto& method : counted_methods) {
          SCOPED_TRACE(way_name(w) + ", " + std::to_string(shape.size()) + " bytes from offset " +
                       std::to_string(offset) + ", ending " +
                       shape.substr(shape.size() - std::min<std::size_t>(shape.size(), 12)) +
                       ", method " + std::to_string(&method - counted_methods));
          write_file(content, offset);
          remtools::handle_source plain_src(fd());
          remtools::input plain;
          const outcome want{plain.read_and_run(plain_src, method), position()};

          temp_file direct;
          ASSERT_TRUE(direct.write(content));
          ASSERT_TRUE(direct.seek(offset));
          if (!direct.read_past_cache()) {
            remtools::file_mapping::force_way(way::by_cost);
            GTEST_SKIP() << "no reads past the page cache here";
          }
          remtools::handle_source src(direct.handle());
          remtools::input in;
          const remtools::run_outcome got = in.read_and_run(src, method);
          expect_same_outcome({got, static_cast<std::size_t>(direct.position())}, want);
        }
      }
    }
  }
  remtools::file_mapping::force_way(way::by_cost);
}

// The copied way reads the number a window of file_mapping::copy_window bytes at a time, in
// parts over the workers; bytes of negative value, wherever they fall among the windows and the
// parts, are walked in order, and a negative remainder's zero searched for, in windows copied
// again where they are long. One pass, and the plain loops' result.
TEST_F(MappedFile, CopiedWayWithBytesOfNegativeValue) {
  if (!maps_files()) GTEST_SKIP() << "this system's side reads files into memory";
  constexpr std::size_t w = remtools::file_mapping::copy_window;
  const std::size_t n = 4 * w + 1234;
  const std::string digits = varied_digits(n);
  std::vector<std::pair<std::size_t, char>> dense;  // walked by the lanes, window after window
  for (std::size_t i = w / 2 + 9; i < 3 * w; i += 10)
    dense.emplace_back(i, '.');
  // The ten digits before byte `at` of x chosen so that leftrem's remainder before `at` is 0,
  // from a non-negative one before them.
  const auto steer_to_zero = [](std::string& x, std::size_t at, std::int32_t b) {
    const auto m = static_cast<std::uint64_t>(b);
    const std::int32_t r = leftrem::fold_bytes({x.data(), at - 10}, b);
    ASSERT_GE(r, 0);
    std::uint64_t t = 1;
    for (int k = 0; k < 10; ++k)
      t = t * 10 % m;
    const std::string d = std::to_string((m - static_cast<std::uint64_t>(r) * t % m) % m);
    x.replace(at - 10, 10, std::string(10 - d.size(), '0') + d);
    ASSERT_EQ(leftrem::fold_bytes({x.data(), at}, b), 0);
  };
  struct stray_case {
    const char* name;
    std::vector<std::pair<std::size_t, char>> at;  // bytes that are not digits
    // Where not 0, a byte of negative value that the remainder meets at 0 for the largest
    // modulus, so that it turns negative there: far into a walk of the lanes.
    std::size_t zero_before = 0;
  } const strays[] = {
      {"one in ten a '.' over two windows", dense},
      {"one in ten a '.', turned negative in the third window", dense, w / 2 + 9 + 300000},
      {"first byte", {{0, '-'}}},
      {"in the first window", {{5, '.'}}},
      {"last byte", {{n - 1, '\x80'}}},
      {"ten before the end", {{n - 10, '.'}}},
      {"last of a window", {{w - 1, '/'}}},
      {"first of a window", {{2 * w, '\0'}}},
      {"one in each window", {{100, '.'}, {w + 7, '+'}, {2 * w + 65, '\xff'}, {4 * w + 3, '.'}}},
      {"walk across a window's end", {{w - 3, '.'}, {w + 40, ','}}},
      {"walk across windows", {{w / 2, '.'}, {3 * w + 9, '.'}}},
      {"with letters", {{w - 1, 'x'}, {w, '.'}, {w + 1, 'z'}, {3 * w, '\x7f'}}},
  };
  using rule = std::int32_t (*)(std::span<const char>, std::int32_t) noexcept;
  const rule plain_loops[] = {
      [](std::span<const char> a, std::int32_t b) noexcept { return leftrem::fold_bytes(a, b); },
      [](std::span<const char> a, std::int32_t b) noexcept { return rightrem::weigh_bytes(a, b); }};
  remtools::file_mapping::force_way(way::copied);
  // Parts of 64 KiB, and two of about half the number, whose walks span windows of the lanes.
  for (const auto& [workers, least] : {std::pair{1u, 64u << 10}, std::pair{2u, 64u << 10},
                                       std::pair{7u, 64u << 10}, std::pair{2u, 512u << 10}}) {
    remtools::force_split(workers, least);
    for (const stray_case& c : strays) {
      std::string number = digits;
      for (const auto& [i, byte] : c.at)
        number[i] = byte;
      for (const std::int32_t b : {7, -1000003, INT32_MAX}) {
        if (c.zero_before != 0 && b == INT32_MAX) steer_to_zero(number, c.zero_before, b);
        write_file(number + " " + std::to_string(b) + "\n");
        for (std::size_t k = 0; k < 2; ++k) {
          SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(workers) +
                       " workers, parts of " + std::to_string(least) + " bytes or more, modulus " +
                       std::to_string(b) + ", method " + std::to_string(k));
          ASSERT_TRUE(file_.seek(0));
          remtools::handle_source src(fd());
          remtools::input in;
          second_passes = 0;
          const remtools::run_outcome o = in.read_and_run(src, counted_methods[k]);
          ASSERT_TRUE(o.ok()) << remtools::describe(*o.failed());
          EXPECT_EQ(second_passes, 0);
          EXPECT_EQ(o.value(), plain_loops[k]({number.data(), number.size()}, b));
        }
      }
    }
  }
  remtools::force_split(0, 0);
  remtools::file_mapping::force_way(way::by_cost);
}

// Inside a copied read, bytes that are not the view's are read where they are.
std::optional<std::int32_t> bytes_elsewhere(std::span<const char> a, std::int32_t b) noexcept {
  static const std::string elsewhere(4096, '1');
  const char* const p = elsewhere.data();
  if (remtools::file_mapping::bytes_at(p, 100, p + elsewhere.size()) != p) {
    ADD_FAILURE() << "bytes outside the view copied";
  }
  return leftrem::fold_digits(a, b);
}

TEST_F(MappedFile, CopiedWayLeavesOtherBytesInPlace) {
  if (!maps_files()) GTEST_SKIP() << "this system's side reads files into memory";
  const std::string digits = varied_digits(300000);
  write_file(digits + " 7\n");
  remtools::file_mapping::force_way(way::copied);
  remtools::handle_source src(fd());
  remtools::input in;
  const remtools::run_outcome o =
      in.read_and_run(src, {leftrem::fold_remainder, leftrem::fold_packed, bytes_elsewhere});
  remtools::file_mapping::force_way(way::by_cost);
  ASSERT_TRUE(o.ok()) << remtools::describe(*o.failed());
  EXPECT_EQ(o.value(), leftrem::fold_bytes({digits.data(), digits.size()}, 7));
}

// Cut to nothing, partway through the number so that the loop first runs over pages that are
// still there, or inside the number's last page, which stays mapped and shows zero bytes; with
// one thread and with several, each of which may meet the cut. After a '-' leftrem's workers
// take the number's windows in turns, each waiting on the one before: one that meets the cut
// leaves the others waiting on nothing.
TEST_F(MappedFile, CutShortWhileTheLoopRuns) {
  if (!maps_files()) GTEST_SKIP() << "this system's side reads files into memory";
  const remtools::input::method methods[] = {
      {byte_sum, not_packed, nullptr},
      {leftrem::fold_remainder, leftrem::fold_packed, leftrem::fold_digits},
      {rightrem::weigh_remainder, rightrem::weigh_packed, rightrem::weigh_digits}};
  for (const std::size_t offset : {std::size_t{0}, std::size_t{1000}, page + 1000}) {
    for (const std::size_t cut :
         {std::size_t{0}, offset + (3 << 20) + 123, offset + (4 << 20) - 100}) {
      for (const auto& method : methods) {
        for (const std::string& number :
             {std::string(4 << 20, '9') + " 7\n",
              "-" + std::string((4 << 20) - 1, '9') + " 2147483647\n"}) {
          SCOPED_TRACE("from offset " + std::to_string(offset) + ", cut to " + std::to_string(cut) +
                       ", method " + std::to_string(&method - methods) + ", " +
                       number.substr(0, 1));
          remtools::force_split(offset == 0 ? 1 : 7, 64 << 10);
          write_file(std::string(offset, 'x') + number, offset);
          remtools::handle_source src(fd());
          remtools::input in;
          ASSERT_FALSE(in.read(src).has_value());
          ASSERT_TRUE(file_.truncate(cut));
          const remtools::run_outcome o = in.run(method);
          ASSERT_FALSE(o.ok());
          EXPECT_EQ(o.failed()->what, fault::cannot_read);
          EXPECT_EQ(o.failed()->error_number, EIO);
        }
      }
    }
  }
  remtools::force_split(0, 0);
}

// A file's own source, but `change` alters the file once it has first been mapped, before any
// of the mapping is read, as another process could at that moment.
template <class Change>
class changed_once_mapped final : public remtools::byte_source {
 public:
  changed_once_mapped(remtools::native_handle h, Change change) : src_(h), change_(change) {}
  remtools::read_result read(char* p, std::size_t n) noexcept override { return src_.read(p, n); }
  std::size_t remaining_hint() noexcept override { return src_.remaining_hint(); }
  remtools::file_mapping map_remaining() noexcept override {
    remtools::file_mapping m = src_.map_remaining();
    if (!m.empty() && !changed_) {
      changed_ = true;
      change_();
    }
    return m;
  }
  void reposition(std::int64_t delta) noexcept override { src_.reposition(delta); }

 private:
  remtools::handle_source src_;
  Change change_;
  bool changed_ = false;
};

// Cut once mapped, before anything is read, the end that the one pass looks at first included:
// into the number, or where its last page shows zero bytes for it or for the modulus, the read
// failure; just after the modulus, the file's answer, as a read of the file as cut gives it.
TEST_F(MappedFile, CutShortOnceMapped) {
  if (!maps_files()) GTEST_SKIP() << "this system's side reads files into memory";
  const std::size_t n = 256 * page + 2000;  // the number ends inside a page
  const std::string digits = varied_digits(n);
  const remtools::input::method methods[] = {
      {byte_sum, not_packed, nullptr},
      {leftrem::fold_remainder, leftrem::fold_packed, leftrem::fold_digits},
      {rightrem::weigh_remainder, rightrem::weigh_packed, rightrem::weigh_digits}};
  struct cut_case {
    std::size_t at;
    bool answers;  // the number and the modulus are left whole
  } cuts[] = {
      {0, false}, {n / 2 / page * page, false}, {n - 100, false}, {n + 1, false}, {n + 2, true}};
  for (const auto& [workers, w] : {std::pair{1u, way::by_cost}, std::pair{7u, way::by_cost},
                                   std::pair{1u, way::copied}, std::pair{7u, way::copied}}) {
    remtools::force_split(workers, 64 << 10);
    remtools::file_mapping::force_way(w);
    for (const std::string& content : {digits + " 7\n", digits + " 7\nrest\n"}) {
      for (const cut_case& cut : cuts) {
        for (const auto& method : methods) {
          SCOPED_TRACE(way_name(w) + ", " + std::to_string(workers) + " workers, " +
                       std::to_string(content.size()) + " bytes cut to " + std::to_string(cut.at) +
                       ", method " + std::to_string(&method - methods));
          std::int32_t want_r = -1;
          std::size_t want_position = 0;
          if (cut.answers) {
            write_file(content.substr(0, cut.at));
            remtools::handle_source src(fd());
            remtools::input in;
            ASSERT_FALSE(in.read(src).has_value());
            const remtools::run_outcome want = in.run(method);
            ASSERT_TRUE(want.ok());
            want_r = want.value();
            want_position = position();
          }
          write_file(content);
          auto cut_file = [&] { ASSERT_TRUE(file_.truncate(cut.at)); };
          changed_once_mapped<decltype(cut_file)> src(fd(), cut_file);
          remtools::input in;
          const remtools::run_outcome o = in.read_and_run(src, method);
          if (cut.answers) {
            ASSERT_TRUE(o.ok()) << remtools::describe(*o.failed());
            EXPECT_EQ(o.value(), want_r);
            EXPECT_EQ(position(), want_position);
          } else {
            ASSERT_FALSE(o.ok());
            EXPECT_EQ(remtools::describe(*o.failed()),
                      remtools::describe({fault::cannot_read, EIO}));
          }
        }
      }
    }
  }
  remtools::force_split(0, 0);
  remtools::file_mapping::force_way(way::by_cost);
}

// The file that cut_first cuts, and the size it leaves, as a one pass's loop starts. The copied
// way runs the loop on each window, on any worker: the first to come cuts it.
std::atomic<testing_support::temp_file*> file_to_cut{nullptr};
std::size_t cut_to = 0;

template <std::optional<std::int32_t> (*over_digits)(std::span<const char>, std::int32_t) noexcept>
std::optional<std::int32_t> cut_first(std::span<const char> a, std::int32_t b) noexcept {
  if (testing_support::temp_file* f = file_to_cut.exchange(nullptr)) {
    if (!f->truncate(cut_to)) ADD_FAILURE() << "no cut";
  }
  return over_digits(a, b);
}

// Cut as the one pass's loop starts, the modulus already read from the file's end: zero bytes
// in place of the number's end send the file to the two passes, which fail; in place of the
// modulus alone, only the look at the file's size once the loop is done tells; a cut just after
// the modulus leaves the answer.
TEST_F(MappedFile, CutShortAsTheOnePassLoopStarts) {
  if (!maps_files()) GTEST_SKIP() << "this system's side reads files into memory";
  const std::size_t n = 256 * page + 2000;  // the number ends inside a page
  const std::string digits = varied_digits(n);
  const std::int32_t want = leftrem::fold_bytes({digits.data(), digits.size()}, 7);
  const remtools::input::method methods[] = {
      {leftrem::fold_remainder, leftrem::fold_packed, cut_first<leftrem::fold_digits>},
      {rightrem::weigh_remainder, rightrem::weigh_packed, cut_first<rightrem::weigh_digits>}};
  for (const auto& [workers, w] : {std::pair{1u, way::by_cost}, std::pair{7u, way::by_cost},
                                   std::pair{1u, way::copied}, std::pair{7u, way::copied}}) {
    remtools::force_split(workers, 64 << 10);
    remtools::file_mapping::force_way(w);
    for (const std::size_t cut : {std::size_t{0}, n - 100, n + 1, n + 2}) {
      for (const auto& method : methods) {
        SCOPED_TRACE(way_name(w) + ", " + std::to_string(workers) + " workers, cut to " +
                     std::to_string(cut) + ", method " + std::to_string(&method - methods));
        write_file(digits + " 7\n");
        file_to_cut = &file_;
        cut_to = cut;
        remtools::handle_source src(fd());
        remtools::input in;
        const remtools::run_outcome o = in.read_and_run(src, method);
        EXPECT_EQ(file_to_cut.load(), nullptr);
        file_to_cut = nullptr;
        if (cut == n + 2) {
          ASSERT_TRUE(o.ok()) << remtools::describe(*o.failed());
          EXPECT_EQ(o.value(), want);
          EXPECT_EQ(position(), n + 2);
        } else {
          ASSERT_FALSE(o.ok());
          EXPECT_EQ(remtools::describe(*o.failed()), remtools::describe({fault::cannot_read, EIO}));
        }
      }
    }
  }
  remtools::force_split(0, 0);
  remtools::file_mapping::force_way(way::by_cost);
}

// A file whose modulus ran to its end when it was mapped, and that grows before the end is
// looked at: the modulus goes on into what was added, as the two passes read it.
TEST_F(MappedFile, GrownOnceMapped) {
  if (!maps_files()) GTEST_SKIP() << "this system's side reads files into memory";
  const std::string digits = varied_digits(200003);
  const std::string added[] = {"3\n", " 9\n", "x", "0000000000"};
  for (const std::string& more : added) {
    for (const auto& method : counted_methods) {
      SCOPED_TRACE("adding " + more + ", method " + std::to_string(&method - counted_methods));
      auto grow = [&] {
        ASSERT_TRUE(file_.seek(digits.size() + 2));
        ASSERT_TRUE(file_.write(more));
        ASSERT_TRUE(file_.seek(0));
      };
      write_file(digits + " 7");
      changed_once_mapped<decltype(grow)> two_src(fd(), grow);
      remtools::input two;
      const remtools::run_outcome two_run = read_then_run(two, two_src, method);
      const std::size_t two_position = position();

      write_file(digits + " 7");
      changed_once_mapped<decltype(grow)> one_src(fd(), grow);
      remtools::input one;
      const remtools::run_outcome one_run = one.read_and_run(one_src, method);
      expect_same_outcome({one_run, position()}, {two_run, two_position});
    }
  }
}

#if defined(__linux__)
// Sends this process a SIGBUS as another process of the same user could, naming an address
// inside the number's mapping (only Linux lets a sender choose it).
std::int32_t send_sigbus_into_the_number(const remtools::digit_string& a, std::int32_t) noexcept {
  siginfo_t info = {};
  info.si_signo = SIGBUS;
  info.si_code = SI_QUEUE;
  info.si_addr = const_cast<char*>(a.bytes().data() + 1);
  ::syscall(SYS_rt_sigqueueinfo, ::getpid(), SIGBUS, &info);
  return 0;
}

// The descriptor that fail_copies_first makes unreadable as a one pass's loop starts, by
// putting a pipe's end in its place; and a copy of it, to put it back.
int descriptor_to_break = -1;

template <std::optional<std::int32_t> (*over_digits)(std::span<const char>, std::int32_t) noexcept>
std::optional<std::int32_t> fail_copies_first(std::span<const char> a, std::int32_t b) noexcept {
  int ends[2];
  if (::pipe(ends) != 0 || ::dup2(ends[0], descriptor_to_break) < 0) ADD_FAILURE() << "no pipe";
  ::close(ends[0]);
  ::close(ends[1]);
  return over_digits(a, b);
}

// Copies that fail, on the guard's thread or on a worker, end the one pass with their own error,
// never a result: the mapping still shows the bytes, but the file cannot be read (a pipe cannot
// be read at an offset). The reads after them start afresh.
TEST_F(MappedFile, CopiesThatFail) {
  if (!maps_files()) GTEST_SKIP() << "this system's side reads files into memory";
  const std::string digits = varied_digits(3 * remtools::file_mapping::copy_window + 5000);
  const remtools::input::method methods[] = {
      {leftrem::fold_remainder, leftrem::fold_packed, fail_copies_first<leftrem::fold_digits>},
      {rightrem::weigh_remainder, rightrem::weigh_packed,
       fail_copies_first<rightrem::weigh_digits>}};
  remtools::file_mapping::force_way(way::copied);
  for (const unsigned workers : {1u, 7u}) {
    remtools::force_split(workers, 64 << 10);
    for (const auto& method : methods) {
      SCOPED_TRACE(std::to_string(workers) + " workers, method " +
                   std::to_string(&method - methods));
      write_file(digits + " 7\n");
      const int saved = ::dup(fd());
      ASSERT_GE(saved, 0);
      descriptor_to_break = fd();
      remtools::handle_source src(fd());
      remtools::input in;
      const remtools::run_outcome o = in.read_and_run(src, method);
      ASSERT_GE(::dup2(saved, fd()), 0);
      ::close(saved);
      ASSERT_FALSE(o.ok());
      EXPECT_EQ(remtools::describe(*o.failed()), remtools::describe({fault::cannot_read, ESPIPE}));
      // Nothing is left behind: reads of other numbers as long, each within one window, give
      // their own results.
      for (const char first : {'1', '2'}) {
        std::string number = digits.substr(0, 100000);
        number[0] = first;
        write_file(number + " 7\n");
        remtools::handle_source again(fd());
        remtools::input next;
        const remtools::run_outcome r =
            next.read_and_run(again, counted_methods[&method - methods]);
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(r.value(), &method == methods
                                 ? leftrem::fold_bytes({number.data(), number.size()}, 7)
                                 : rightrem::weigh_bytes({number.data(), number.size()}, 7));
      }
    }
  }
  remtools::force_split(0, 0);
  remtools::file_mapping::force_way(way::by_cost);
}

class MappedFileDeathTest : public MappedFile {};

// Only a fault of the system's own is a vanished page; a sent SIGBUS keeps its default action
// (or the sanitizers' report) even when it names an address in the mapping.
TEST_F(MappedFileDeathTest, SentSigbusIsNotAVanishedPage) {
  if (!maps_files()) GTEST_SKIP() << "this system's side reads files into memory";
  write_file(std::string(1 << 20, '9') + " 7\n");
  remtools::handle_source src(fd());
  remtools::input in;
  ASSERT_FALSE(in.read(src).has_value());
  ASSERT_NE(in.mapped(), nullptr);
  const remtools::input::method method = {send_sigbus_into_the_number, not_packed, nullptr};
  // The child starts afresh: a fork of this process, which may run the workers' threads, can
  // hang (under qemu-user it does).
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        in.run(method);
        std::exit(0);
      },
      [](int status) { return !WIFEXITED(status) || WEXITSTATUS(status) != 0; }, "");
}
#endif

#if GTEST_HAS_DEATH_TEST
class GuardDeathTest : public MappedFile {};

// One guard at a time per process: a second one entered while the first is up, inside it on
// the same thread or from another thread, ends the process with a message that says so. On a
// side that maps no files the guards are of empty mappings, held to the same rule.
TEST_F(GuardDeathTest, SecondGuardWhileOneIsUpAborts) {
  write_file(std::string(1 << 20, '3') + " 7\n");
  const remtools::file_mapping m = remtools::handle_source(fd()).map_remaining();
  ASSERT_EQ(m.empty(), !maps_files());
  // A fork that runs only the guards: no worker of this process is needed in the child, and the
  // style that starts the child afresh fails under qemu-user.
  GTEST_FLAG_SET(death_test_style, "fast");
  for (const bool other_thread : {false, true}) {
    auto second = [&](std::span<const char>) noexcept -> std::size_t {
      auto enter = [&] {
        auto none = [](std::span<const char>) noexcept -> std::size_t { return 0; };
        m.guard(none);
      };
      if (other_thread) {
        std::thread(enter).join();
      } else {
        enter();
      }
      return 0;
    };
    EXPECT_DEATH(m.guard(second), "entered while another guard is up")
        << (other_thread ? "from another thread" : "on the same thread");
  }
  // One after another, guards are fine.
  auto none = [](std::span<const char>) noexcept -> std::size_t { return 0; };
  EXPECT_EQ(m.guard(none), 0);
  EXPECT_EQ(m.guard(none), 0);
}
#endif

// A number that outgrows the reader's first part is packed on a thread of its own while the
// reader reads on, into buffers of the same size (1 KiB here): the same bytes and the same
// results as the plain loops wherever the number's end, its other bytes and the reads'
// boundaries fall, and the same failures; with one worker the reader packs on alone.
TEST(Reader, PackedBehindTheReader) {
  constexpr std::size_t part = 1024;
  const std::vector<std::size_t> arrivals[] = {{part}, {1000}, {1, 700, 4096}};
  for (const unsigned workers : {1u, 2u}) {
    remtools::force_split(workers, 4 * part);
    for (const std::size_t n :
         {3 * part - 1, 3 * part, 3 * part + 1, std::size_t{6080}, std::size_t{100007}}) {
      for (const std::size_t other : {SIZE_MAX, std::size_t{0}, n / 2, n - 1}) {
        std::string number = varied_digits(n);
        if (other != SIZE_MAX) number[other] = other == 0 ? '-' : other == n - 1 ? '\x80' : 'x';
        const std::string content = number + "\n-2147483648 rest";
        for (const auto& pieces : arrivals) {
          SCOPED_TRACE(std::to_string(workers) + " workers, " + std::to_string(n) +
                       " bytes, other byte at " + std::to_string(other) + ", pieces from " +
                       std::to_string(pieces.back()));
          piece_source src(content, pieces);
          remtools::input in;
          ASSERT_FALSE(in.read(src).has_value());
          EXPECT_EQ(in.modulus(), INT32_MIN);
          ASSERT_EQ(testing_support::number_bytes(in), number);
          for (const std::int32_t b : {INT32_MIN, 7}) {
            EXPECT_EQ(leftrem::fold_packed(*in.packed(), b),
                      leftrem::fold_bytes({number.data(), number.size()}, b));
            EXPECT_EQ(rightrem::weigh_packed(*in.packed(), b),
                      rightrem::weigh_bytes({number.data(), number.size()}, b));
          }
        }
      }
    }
    // A read that fails inside the number, where it ends, inside the modulus, or once the
    // modulus is decided.
    const std::string content = varied_digits(5000) + " 123456 7";
    for (const std::size_t at :
         {std::size_t{2500}, std::size_t{5000}, std::size_t{5003}, std::size_t{5008}}) {
      for (const auto& pieces : arrivals) {
        SCOPED_TRACE(std::to_string(workers) + " workers, error after " + std::to_string(at) +
                     " bytes, pieces from " + std::to_string(pieces.back()));
        piece_source src(content, pieces, at, EIO);
        remtools::input in;
        const auto f = in.read(src);
        if (at == 5008) {
          ASSERT_FALSE(f.has_value()) << remtools::describe(*f);
          EXPECT_EQ(in.modulus(), 123456);
        } else {
          ASSERT_TRUE(f.has_value());
          EXPECT_EQ(f->what, fault::cannot_read);
          EXPECT_EQ(f->error_number, EIO);
        }
      }
    }
  }
  remtools::force_split(0, 0);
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
      {with_token(fault::invalid_modulus, longest_escaped_token()),
       "invalid modulus: " + escaped(longest_escaped_token())},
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
