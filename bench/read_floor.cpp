// read_floor [THREADS] < FILE: the time a file takes to read with no work on its bytes, the
// floor under the programs' copied reads of a file held in small pages. THREADS threads (1 unless
// given) each read an equal share of it by pread() into a 256 KiB buffer of their own, as the
// programs copy such a file, and add up the first 64-bit word of each 64-byte line, the least
// work that uses every line read. The threads start on CPUs of their own as the programs' helpers
// do (start_on_cpu). Prints the sum; exit status 1 where a read fails.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "common/os/system.hpp"

namespace {

constexpr std::size_t buffer_bytes = std::size_t{256} << 10;
// The bytes of a cache line, each of which the sum takes a word of.
constexpr std::size_t line = 64;

// The sum of the first words of the lines of bytes [from, to) of the file, read a buffer at a
// time; sets `failed` where a read fails or the file ends early.
std::uint64_t sum_share(off_t from, off_t to, std::atomic<bool>& failed) {
  // Aligned to a page, as the programs' windows are: the system copied into memory 16 bytes past
  // a page boundary, where new[] puts a large block, much more slowly.
  const std::unique_ptr<void, void (*)(void*)> memory(std::aligned_alloc(4096, buffer_bytes),
                                                      std::free);
  if (!memory) {
    failed.store(true);
    return 0;
  }
  char* const buffer = static_cast<char*>(memory.get());
  const auto* const words = static_cast<const std::uint64_t*>(memory.get());
  std::uint64_t sum = 0;
  for (off_t at = from; at < to;) {
    const auto want = static_cast<std::size_t>(std::min<off_t>(to - at, buffer_bytes));
    const ssize_t got = ::pread(0, buffer, want, at);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      failed.store(true);
      return sum;
    }
    const auto n = static_cast<std::size_t>(got);
    std::memset(buffer + n, 0, (line - n % line) % line);
    for (std::size_t i = 0; i < (n + line - 1) / line; ++i)
      sum += words[i * (line / 8)];
    at += got;
  }
  return sum;
}

}  // namespace

int main(int argc, char** argv) {
  const unsigned threads = argc > 1 ? static_cast<unsigned>(std::strtoul(argv[1], nullptr, 10)) : 1;
  struct stat st = {};
  if (threads == 0 || threads > 1024 || ::fstat(0, &st) != 0 || !S_ISREG(st.st_mode)) {
    std::fprintf(stderr, "usage: read_floor [THREADS] < FILE\n");
    return 2;
  }
  const off_t size = st.st_size;
  std::vector<std::uint64_t> sums(threads);
  std::atomic<bool> failed{false};
  const auto share = [&](unsigned k) {
    // Shares of whole lines, so that the sum is the same for any number of threads.
    const off_t step = size / threads / static_cast<off_t>(line) * static_cast<off_t>(line);
    const off_t from = step * k;
    const off_t to = k + 1 == threads ? size : step * (k + 1);
    sums[k] = sum_share(from, to, failed);
  };
  std::vector<std::thread> helpers;
  const unsigned here = remtools::cpu_rank();
  for (unsigned k = 1; k < threads; ++k) {
    helpers.emplace_back(share, k);
    remtools::start_on_cpu(helpers.back(), here, k);
  }
  share(0);
  for (std::thread& t : helpers)
    t.join();
  if (failed.load()) {
    std::fprintf(stderr, "read_floor: read error\n");
    return 1;
  }
  std::uint64_t sum = 0;
  for (const std::uint64_t s : sums)
    sum += s;
  if (std::printf("%llu\n", static_cast<unsigned long long>(sum)) < 0 || std::fflush(stdout) != 0) {
    std::fprintf(stderr, "read_floor: write error\n");
    return 1;
  }
  return 0;
}
