// Built only in the sanitizer configuration, to show that the flags reach the compiler: each
// mode commits one fault that only a sanitizer can see, and must not live on past it.
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  if (std::strcmp(argv[1], "overflow") == 0) {
    volatile int x = std::numeric_limits<int>::max() - 1 + argc / 2;  // INT_MAX when argc == 2
    std::printf("%d\n", x + argc);
  } else {
    const auto p = std::make_unique<char[]>(static_cast<std::size_t>(argc));
    volatile char* q = p.get();
    std::printf("%d\n", q[argc + 14]);
  }
  std::puts("survived");
  return 0;
}
