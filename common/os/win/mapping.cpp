#include "common/os/mapping.hpp"

#include "common/os/guard_claim.hpp"

namespace remtools {

// This side maps no files (see handle_source::map_remaining): every file_mapping stays empty,
// and guard() runs f on no bytes.
file_mapping::file_mapping(native_handle, std::uint64_t, std::size_t) noexcept {}

file_mapping::~file_mapping() = default;

bool file_mapping::run_part(void (*fn)(void*) noexcept, void* arg) noexcept {
  fn(arg);
  return true;
}

bool file_mapping::part_ended() noexcept {
  return false;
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
