#include "common/work/parallel.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "common/os/mapping.hpp"
#include "common/os/system.hpp"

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

// A thread kept for the splits of the whole run: each split enlists idle ones, and starting a
// thread for every split would cost more than waking one (and under some emulators, memory that
// a thread that ends never gives back).
class helper {
 public:
  // False when the thread cannot be started; else it starts on the CPU k ranks after `from`.
  bool start(unsigned from, unsigned k) noexcept {
    try {
      thread_ = std::thread([this] { serve(); });
    } catch (const std::system_error&) {
      return false;
    }
    start_on_cpu(thread_, from, k);
    return true;
  }

  // Has the thread drain `run`, from the CPU k ranks after `from` (start_on_cpu).
  void give(shared_run& run, unsigned from, unsigned k) noexcept {
    const std::lock_guard<std::mutex> lock(mutex_);
    run_ = &run;
    from_ = from;
    k_ = k;
    cv_.notify_one();
  }

  // Returns once the run given last is drained.
  void wait() noexcept {
    std::unique_lock<std::mutex> lock(mutex_);
    cv_.wait(lock, [this] { return run_ == nullptr; });
  }

 private:
  void serve() noexcept {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      cv_.wait(lock, [this] { return run_ != nullptr; });
      lock.unlock();
      start_on_cpu(from_, k_);
      drain(*run_);
      lock.lock();
      run_ = nullptr;
      cv_.notify_one();
    }
  }

  std::mutex mutex_;
  std::condition_variable cv_;
  shared_run* run_ = nullptr;  // guarded by mutex_; the thread reads the rest after seeing it
  unsigned from_ = 0;
  unsigned k_ = 0;
  std::thread thread_;
};

// The idle helpers. Made once and never destroyed: its threads wait for work until the process
// ends, so nothing may tear down what they wait on while it does.
class helper_pool {
 public:
  static helper_pool& get() noexcept {
    static helper_pool* const pool = new helper_pool;
    return *pool;
  }

  // An idle helper, or a new one started on the CPU k ranks after `from`; null when none can be
  // had.
  helper* take(unsigned from, unsigned k) noexcept {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (!idle_.empty()) {
        helper* h = idle_.back();
        idle_.pop_back();
        return h;
      }
    }
    auto* h = new (std::nothrow) helper;
    if (h != nullptr && !h->start(from, k)) {
      delete h;
      return nullptr;
    }
    return h;
  }

  // Idle again; one that cannot be listed stays idle for good.
  void give_back(helper* h) noexcept {
    const std::lock_guard<std::mutex> lock(mutex_);
    try {
      idle_.push_back(h);
    } catch (const std::bad_alloc&) {
    }
  }

 private:
  std::mutex mutex_;
  std::vector<helper*> idle_;
};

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

void run_parallel(std::size_t n, void (*task)(void*, std::size_t) noexcept, void* arg) noexcept {
  shared_run run{task, arg, n};
  const std::size_t wanted = std::min<std::size_t>(n, worker_count()) - (n != 0 ? 1 : 0);
  // Fewer helpers than wanted where no more can be had: those and this thread share the tasks.
  constexpr std::size_t most_helpers = most_parts;
  helper* helpers[most_helpers];
  std::size_t enlisted = 0;
  const unsigned here = wanted != 0 ? cpu_rank() : 0;
  for (; enlisted < std::min(wanted, most_helpers); ++enlisted) {
    const auto k = static_cast<unsigned>(enlisted + 1);
    helper* h = helper_pool::get().take(here, k);
    if (h == nullptr) break;
    h->give(run, here, k);
    helpers[enlisted] = h;
  }
  drain(run);
  for (std::size_t k = 0; k < enlisted; ++k) {
    helpers[k]->wait();
    helper_pool::get().give_back(helpers[k]);
  }
}

}  // namespace remtools
