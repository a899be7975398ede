#include "common/os/mapping.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace remtools {
namespace {

// Holds the process's one guard for its lifetime. This side keeps no state for a guard, but the
// rule is the interface's: a guard entered while another is up is the program's own mistake,
// which ends the process here as it does on the sides that map files.
class guard_claim {
 public:
  guard_claim() noexcept {
    if (up_.exchange(true, std::memory_order_acquire)) {
      std::fputs("file_mapping::guard: entered while another guard is up\n", stderr);
      std::abort();
    }
  }
  guard_claim(const guard_claim&) = delete;
  guard_claim& operator=(const guard_claim&) = delete;
  ~guard_claim() { up_.store(false, std::memory_order_release); }

 private:
  static inline std::atomic<bool> up_{false};
};

}  // namespace

// This side maps no files (see handle_source::map_remaining): every file_mapping stays empty,
// and guard() runs f on no bytes.
file_mapping::file_mapping(native_handle, std::uint64_t, std::size_t) noexcept {}

file_mapping::~file_mapping() = default;

bool file_mapping::run_part(void (*fn)(void*) noexcept, void* arg) noexcept {
  fn(arg);
  return true;
}

void file_mapping::release(const char*, std::size_t) noexcept {}

void file_mapping::force_way(way) noexcept {}

bool file_mapping::copying_pays(std::span<const char>, unsigned) noexcept {
  return false;
}

void file_mapping::take_copied() noexcept {}

const char* file_mapping::bytes_at(const char* p, std::size_t, const char*) noexcept {
  return p;
}

int file_mapping::run_guarded(std::size_t (*fn)(void*, std::span<const char>) noexcept,
                              void* arg) const noexcept {
  const guard_claim claim;
  fn(arg, {});
  return 0;
}

}  // namespace remtools
