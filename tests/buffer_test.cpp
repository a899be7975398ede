// The number's store, on each system's side: growth keeps every byte written, and a request
// that cannot fit is refused without harm to what is there.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "common/os/buffer.hpp"

namespace {

// A byte that depends on its position, so that a lost or shifted page shows.
char pattern(std::size_t i) {
  return static_cast<char>((i * 131) ^ (i >> 12));
}

void fill(remtools::byte_buffer& b, std::size_t from) {
  for (std::size_t i = from; i < b.capacity(); ++i)
    b.data()[i] = pattern(i);
}

bool intact(remtools::byte_buffer& b, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    if (b.data()[i] != pattern(i)) return false;
  }
  return true;
}

TEST(Buffer, GrowsKeepingItsContents) {
  remtools::byte_buffer b;
  ASSERT_TRUE(b.reserve(1));
  ASSERT_GE(b.capacity(), 1u);
  fill(b, 0);
  // Growth one byte past the end, as the reader asks, then in large jumps, then by one again.
  const struct {
    std::size_t step, up_to;
  } phases[] = {{1, std::size_t{8} << 20},
                {std::size_t{3} << 20, std::size_t{48} << 20},
                {1, std::size_t{80} << 20}};
  for (const auto& phase : phases) {
    while (b.capacity() < phase.up_to) {
      const std::size_t had = b.capacity();
      ASSERT_TRUE(b.reserve(had + phase.step));
      ASSERT_GE(b.capacity(), had + phase.step);
      ASSERT_TRUE(intact(b, had)) << "after growing from " << had;
      fill(b, had);
    }
  }
  EXPECT_TRUE(intact(b, b.capacity()));
}

// The first request may be of any size, as for a number whose length is known: sizes about the
// first capacity, and ones that are not whole pages, where a store that rounds down falls short.
TEST(Buffer, FirstRequestGetsAllItAsks) {
  for (const std::size_t n : {std::size_t{1}, std::size_t{64} << 10, (std::size_t{64} << 10) + 1,
                              (std::size_t{1} << 20) + 1, (std::size_t{5} << 20) + 4095}) {
    SCOPED_TRACE(n);
    remtools::byte_buffer b;
    ASSERT_TRUE(b.reserve(n));
    ASSERT_GE(b.capacity(), n);
    fill(b, 0);
    EXPECT_TRUE(intact(b, b.capacity()));
  }
}

TEST(Buffer, RefusesWhatCannotFitAndStaysUsable) {
  remtools::byte_buffer b;
  ASSERT_TRUE(b.reserve(100000));
  fill(b, 0);
  const char* data = b.data();
  const std::size_t capacity = b.capacity();
  // Sizes past what any address space holds: on a 32-bit system half of it may well fit.
  for (const std::size_t n : {SIZE_MAX, SIZE_MAX - 4096, SIZE_MAX / 16 * 15}) {
    SCOPED_TRACE(n);
    EXPECT_FALSE(b.reserve(n));
    EXPECT_EQ(b.data(), data);
    EXPECT_EQ(b.capacity(), capacity);
  }
  EXPECT_TRUE(intact(b, capacity));
  ASSERT_TRUE(b.reserve(capacity + 1));
  EXPECT_TRUE(intact(b, capacity));

  remtools::byte_buffer fresh;
  EXPECT_FALSE(fresh.reserve(SIZE_MAX / 16 * 15));
  EXPECT_EQ(fresh.capacity(), 0u);
  EXPECT_TRUE(fresh.reserve(1));
}

}  // namespace
