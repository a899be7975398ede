// Throughput of each program's kernels on digits already in memory.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "leftrem/fold.hpp"
#include "rightrem/weigh.hpp"

namespace {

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

template <std::int32_t (*Loop)(const remtools::digit_string&, std::int32_t, remtools::kernel)>
void run(benchmark::State& state, remtools::kernel k) {
  const auto b = static_cast<std::int32_t>(state.range(0));
  const std::string& s = digits(static_cast<std::size_t>(state.range(1)));
  const remtools::digit_string v({s.data(), s.size()}, s.size(), s.size());
  for (auto _ : state)
    benchmark::DoNotOptimize(Loop(v, b, k));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(s.size()));
}

void args(benchmark::internal::Benchmark* b) {
  for (const std::int64_t size : {std::int64_t{1} << 20, std::int64_t{256} << 20}) {
    for (const std::int64_t m : {7, 214748364, 2147483647})
      b->Args({m, size});
  }
  b->ArgNames({"modulus", "bytes"})->Unit(benchmark::kMillisecond);
}

void register_all() {
  for (const remtools::kernel k : remtools::available_kernels()) {
    const std::string name = remtools::kernel_name(k);
    benchmark::RegisterBenchmark(("leftrem/" + name).c_str(), run<leftrem::fold_remainder>, k)
        ->Apply(args);
    benchmark::RegisterBenchmark(("rightrem/" + name).c_str(), run<rightrem::weigh_remainder>, k)
        ->Apply(args);
  }
}

}  // namespace

int main(int argc, char** argv) {
  register_all();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
