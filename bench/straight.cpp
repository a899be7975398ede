// The straight way, for comparison only: stream extraction and one 32-bit division per step.
#include <iostream>
#include <string>

int main() {
  std::string a;
  int b;
  std::cin >> a;
  const int n = static_cast<int>(a.size());
  std::cin >> b;
  int r = 0;
#if defined(STRAIGHT_LEFTREM)
  for (int i = 0; i < n; ++i)
    r = (r * 10 + (static_cast<signed char>(a[i]) - 48)) % b;
#else
  int t = 1;
  for (int i = n - 1; i >= 0; --i) {
    r = ((static_cast<signed char>(a[i]) - 48) * t + r) % b;
    t = (t * 10) % b;
  }
#endif
  std::cout << r << '\n' << std::flush;
  return 0;
}
