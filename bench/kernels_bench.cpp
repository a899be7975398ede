// Throughput of each program's kernels on digits already in memory: each kernel on one thread
// and split over every CPU, the packed form's loops, and the packing itself.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>

#include "common/arith/reducer.hpp"
#include "common/bytes/values.hpp"
#include "common/store/packed_number.hpp"
#include "common/work/parallel.hpp"
#include "leftrem/fold.hpp"
#include "rightrem/weigh.hpp"

namespace {

// Gives n random digits, made anew only when n differs from the last call's. The fixed seed makes
// the same digits for a size each time, so every kernel works on equal input. The string is
// shared: a call with another n rewrites it under references given out before.
const std::string& digits(std::size_t n) {
  static std::string s;
  if (s.size() != n) {
    std::mt19937_64 rng(42);
    s.resize(n);
    for (char& c : s)
      c = static_cast<char>('0' + rng() % 10);
  }
  return s;
}

void count_bytes(benchmark::State& state, std::size_t n) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(n));
}

// threads: 1, or 0 for every CPU that the process may use.
template <std::int32_t (*Loop)(const remtools::digit_string&, std::int32_t, remtools::kernel)>
void run(benchmark::State& state, remtools::kernel k) {
  const auto b = static_cast<std::int32_t>(state.range(0));
  const std::string& s = digits(static_cast<std::size_t>(state.range(1)));
  // Both split settings are made before the timed loop and put back to 0 after it, so that they
  // don't carry over into the next benchmark.
  remtools::force_split(static_cast<unsigned>(state.range(2)), 0);
  // digits() gives digits only, so the whole length is passed outright, where run_mixed has to
  // classify its bytes.
  const remtools::digit_string v({s.data(), s.size()}, s.size(), s.size());
  for (auto _ : state)
    benchmark::DoNotOptimize(Loop(v, b, k));
  remtools::force_split(0, 0);
  count_bytes(state, s.size());
}

// The same on digits with other bytes: mix 0 is one '.' at byte 10, 1 a letter every ten bytes,
// 2 letters only, 3 a '-' first (leftrem's remainder then stays negative), 4 a '.' every ten
// bytes.
const std::string& mixed(std::size_t n, std::int64_t mix) {
  static std::string s;
  static std::int64_t made = -1;
  // The cache is keyed by size and mix together; made starts at -1, which no mix uses, so the
  // first call builds the string.
  if (s.size() != n || made != mix) {
    // A copy is changed, so that the string cached in digits() stays digits only. Mix 0 writes
    // byte 10, so n must be above 10.
    s = digits(n);
    if (mix == 0) s[10] = '.';
    if (mix == 3) s[0] = '-';
    // Mix 1 puts 'a', 'k', 'u', 'e' at bytes 0, 10, 20, 30; mix 2 steps by one and leaves no
    // digit. For other mixes the condition is false at once.
    for (std::size_t i = 0; (mix == 1 || mix == 2) && i < n; i += mix == 1 ? 10 : 1)
      s[i] = static_cast<char>('a' + i % 26);
    // The first '.' is at byte 9, then 19, 29 and so on, so no run of digits is longer than nine.
    for (std::size_t i = 9; mix == 4 && i < n; i += 10)
      s[i] = '.';
    made = mix;
  }
  return s;
}

template <std::int32_t (*Loop)(const remtools::digit_string&, std::int32_t, remtools::kernel)>
void run_mixed(benchmark::State& state, remtools::kernel k) {
  const auto b = static_cast<std::int32_t>(state.range(0));
  const std::string& s = mixed(static_cast<std::size_t>(state.range(1)), state.range(3));
  remtools::force_split(static_cast<unsigned>(state.range(2)), 0);
  // Classified once before the loop, so the time is that of Loop alone.
  const auto v = remtools::digit_string::classify({s.data(), s.size()});
  for (auto _ : state)
    benchmark::DoNotOptimize(Loop(v, b, k));
  remtools::force_split(0, 0);
  count_bytes(state, s.size());
}

template <std::int32_t (*Loop)(const remtools::packed_number&, std::int32_t)>
void run_packed(benchmark::State& state) {
  const auto b = static_cast<std::int32_t>(state.range(0));
  const std::string& s = digits(static_cast<std::size_t>(state.range(1)));
  remtools::force_split(static_cast<unsigned>(state.range(2)), 0);
  remtools::packed_number a;
  // Packed before the timed loop; the rate still counts one byte per digit of the text, which
  // makes it comparable with that of run.
  a.append(s.data(), s.size(), true);
  for (auto _ : state)
    benchmark::DoNotOptimize(Loop(a, b));
  remtools::force_split(0, 0);
  count_bytes(state, s.size());
}

// Packing as the reader does it, one 1 MiB read at a time, into a store that is reused.
void run_pack(benchmark::State& state) {
  const std::string& s = digits(std::size_t{1} << 20);
  for (auto _ : state) {
    state.PauseTiming();
    // Each iteration starts a new store and puts 8 MiB of digits into it with the clock stopped,
    // so the 64 MiB timed below are appended to a store already in use.
    auto a = std::make_unique<remtools::packed_number>();
    for (int i = 0; i < 8; ++i)
      a->append(s.data(), s.size(), true);
    state.ResumeTiming();
    for (int i = 0; i < 64; ++i)
      benchmark::DoNotOptimize(a->append(s.data(), s.size(), true));
  }
  count_bytes(state, 64 * s.size());
}

// The value of bytes of any codes (value_of_bytes) by kernel k on one thread, over the bytes
// in calls of `call` bytes each (0: one call), as the values pass makes them a window at a time.
void run_values(benchmark::State& state, remtools::kernel k) {
  const remtools::reducer red(static_cast<std::uint32_t>(state.range(0)));
  const std::string& s = mixed(static_cast<std::size_t>(state.range(1)), 1);
  const auto call = static_cast<std::size_t>(state.range(2));
  const remtools::value_kernel value = remtools::value_of_bytes_by(k);
  for (auto _ : state) {
    if (call == 0) {
      benchmark::DoNotOptimize(value(s.data(), s.size(), red));
      continue;
    }
    // Only whole calls are made: at 65536 bytes a call, 100000000 bytes give 1525 calls. Each
    // value is taken on its own and not joined to the one before.
    for (std::size_t i = 0; i + call <= s.size(); i += call)
      benchmark::DoNotOptimize(value(s.data() + i, call, red));
  }
  count_bytes(state, s.size());
}

// Lengths on both sides of the AVX2 kernel's 512-byte block: 1024 is two blocks, while 200 has
// none and goes as six vectors of 32 bytes and a tail of 8.
void values_args(benchmark::internal::Benchmark* b) {
  for (const std::int64_t call : {0, 65536, 4096, 2048, 1024, 512, 200}) {
    for (const std::int64_t m : {7, 2147483647})
      b->Args({m, 100000000, call});
  }
  b->ArgNames({"modulus", "bytes", "call"})->Unit(benchmark::kMillisecond);
}

// The order of the values is the order in which run and run_packed read state.range: modulus,
// bytes, threads. This makes nine cases, six on one thread and three split.
void args(benchmark::internal::Benchmark* b) {
  for (const std::int64_t threads : {1, 0}) {
    for (const std::int64_t size : {std::int64_t{1} << 20, std::int64_t{256} << 20}) {
      if (threads == 0 && size == std::int64_t{1} << 20) continue;  // too small to split
      for (const std::int64_t m : {7, 214748364, 2147483647})
        b->Args({m, size, threads});
    }
  }
  b->ArgNames({"modulus", "bytes", "threads"})->Unit(benchmark::kMillisecond);
}

// The fourth value is the mix, which run_mixed reads as state.range(3).
void mixed_args(benchmark::internal::Benchmark* b) {
  for (const std::int64_t threads : {1, 0}) {
    for (const std::int64_t mix : {0, 1, 2, 3, 4})
      b->Args({2147483647, std::int64_t{256} << 20, threads, mix});
  }
  b->ArgNames({"modulus", "bytes", "threads", "mix"})->Unit(benchmark::kMillisecond);
}

// Kernels come from available_kernels(), so the list of benchmarks follows what it reports. The
// packed loops and the packing take no kernel and are registered once.
void register_all() {
  for (const remtools::kernel k : remtools::available_kernels()) {
    const std::string name = remtools::kernel_name(k);
    benchmark::RegisterBenchmark(("leftrem/" + name).c_str(), run<leftrem::fold_remainder>, k)
        ->Apply(args);
    benchmark::RegisterBenchmark(("rightrem/" + name).c_str(), run<rightrem::weigh_remainder>, k)
        ->Apply(args);
  }
  for (const remtools::kernel k : remtools::available_kernels()) {
    const std::string name = remtools::kernel_name(k);
    benchmark::RegisterBenchmark(("leftrem/" + name + "/mixed").c_str(),
                                 run_mixed<leftrem::fold_remainder>, k)
        ->Apply(mixed_args);
    benchmark::RegisterBenchmark(("rightrem/" + name + "/mixed").c_str(),
                                 run_mixed<rightrem::weigh_remainder>, k)
        ->Apply(mixed_args);
  }
  for (const remtools::kernel k : remtools::available_kernels()) {
    benchmark::RegisterBenchmark(
        ("value_of_bytes/" + std::string(remtools::kernel_name(k))).c_str(), run_values, k)
        ->Apply(values_args);
  }
  benchmark::RegisterBenchmark("leftrem/packed", run_packed<leftrem::fold_packed>)->Apply(args);
  benchmark::RegisterBenchmark("rightrem/packed", run_packed<rightrem::weigh_packed>)->Apply(args);
  benchmark::RegisterBenchmark("pack", run_pack)->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
  // Registration has to come before RunSpecifiedBenchmarks, which runs only what is registered by
  // then.
  register_all();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
