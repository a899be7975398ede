#include "common/parallel.hpp"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

#include "common/mapping.hpp"
#include "common/system.hpp"

namespace remtools {
namespace {

std::atomic<unsigned> forced_workers{0};
std::atomic<std::size_t> forced_least{0};

struct shared_run {
  void (*task)(void*, std::size_t) noexcept;
  void* arg;
  std::size_t n;
  std::atomic<std::size_t> next{0};
};

// Claims and runs tasks until none is left. Each task is one guarded part.
void drain(shared_run& run) noexcept {
  struct part {
    shared_run* run;
    std::size_t i;
  };
  for (std::size_t i; (i = run.next.fetch_add(1, std::memory_order_relaxed)) < run.n;) {
    part p{&run, i};
    file_mapping::run_part(
        [](void* a) noexcept {
          const auto* q = static_cast<part*>(a);
          q->run->task(q->run->arg, q->i);
        },
        &p);
  }
}

}  // namespace

unsigned worker_count() noexcept {
  const unsigned forced = forced_workers.load(std::memory_order_relaxed);
  if (forced != 0) return forced;
  static const unsigned cpus = usable_cpus();
  return cpus;
}

std::size_t least_part_bytes() noexcept {
  const std::size_t forced = forced_least.load(std::memory_order_relaxed);
  return forced != 0 ? forced : std::size_t{4} << 20;
}

void force_split(unsigned workers, std::size_t least) noexcept {
  forced_workers.store(workers, std::memory_order_relaxed);
  forced_least.store(least, std::memory_order_relaxed);
}

std::size_t split_parts(std::uint64_t bytes) noexcept {
  const unsigned workers = worker_count();
  if (workers == 1) return 1;
  const std::uint64_t by_size = std::max<std::uint64_t>(1, bytes / least_part_bytes());
  return static_cast<std::size_t>(
      std::min<std::uint64_t>({by_size, std::uint64_t{workers} * parts_per_worker, most_parts}));
}

void run_parallel(std::size_t n, void (*task)(void*, std::size_t) noexcept, void* arg) noexcept {
  shared_run run{task, arg, n};
  const std::size_t helpers = std::min<std::size_t>(n, worker_count()) - (n != 0 ? 1 : 0);
  std::vector<std::thread> threads;
  const unsigned here = helpers != 0 ? cpu_rank() : 0;
  try {
    threads.reserve(helpers);
    for (std::size_t k = 0; k < helpers; ++k) {
      threads.emplace_back([&run, here, k] {
        start_on_cpu(here, static_cast<unsigned>(k + 1));
        drain(run);
      });
    }
  } catch (const std::exception&) {
    // Fewer threads than asked for: those that started and this one share the tasks.
  }
  drain(run);
  for (std::thread& t : threads)
    t.join();
}

}  // namespace remtools
