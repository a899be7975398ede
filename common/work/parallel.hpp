// The threads that work runs on, over the CPUs that the process may use (split.hpp cuts the
// work into parts for them).
#pragma once

#include <cstddef>

namespace remtools {

// The threads a split may use: usable_cpus(), unless a test forced another count.
unsigned worker_count() noexcept;

// The least work worth a thread of its own, in bytes of the number: starting one costs about
// what a kernel does with a few hundred kilobytes. 4 MiB unless a test forced another size.
std::size_t least_part_bytes() noexcept;
inline constexpr std::size_t most_parts = 256;

// For tests: makes worker_count() return `workers` and least_part_bytes() `least`, so that
// small inputs split too; 0 goes back to the usual value.
void force_split(unsigned workers, std::size_t least) noexcept;

// Runs task(arg, i) for every i < n on up to worker_count() threads, the caller's among them,
// taking the i in increasing order, and returns once all are done. Each task runs as a part of
// a guarded read of a mapped file (file_mapping::run_part): a vanished page ends only that
// task, and the guard then fails. The helper threads are started once and kept for the run,
// each split waking idle ones; where no more can be started, the caller runs the rest. Each
// helper starts its share on a CPU of its own, the ones after the caller's (start_on_cpu).
void run_parallel(std::size_t n, void (*task)(void*, std::size_t) noexcept, void* arg) noexcept;

template <class F>
void run_parallel(std::size_t n, F& task) noexcept {
  run_parallel(
      n, [](void* f, std::size_t i) noexcept { (*static_cast<F*>(f))(i); }, &task);
}

}  // namespace remtools
