#include <sys/mman.h>
#include <unistd.h>

#include "common/parallel.hpp"
#include "common/unix/beyond_posix.hpp"

namespace remtools::unix_side {

void unmap(void* base, std::size_t length) noexcept {
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const std::size_t pages = length / page;
  const std::size_t parts = split_parts(length);
  if (parts > 1) {
    // The pages were only read, so dropping them loses nothing: the file keeps its bytes.
    auto drop = [&](std::size_t i) noexcept {
      const std::size_t from = part_begin(pages, parts, i);
      ::madvise(static_cast<char*>(base) + from * page,
                (part_begin(pages, parts, i + 1) - from) * page, MADV_DONTNEED);
    };
    run_parallel(parts, drop);
  }
  ::munmap(base, length);
}

}  // namespace remtools::unix_side
