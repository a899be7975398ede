#include "common/read/packed_read.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "common/bytes/scan.hpp"
#include "common/os/aligned_bytes.hpp"
#include "common/read/steps.hpp"
#include "common/store/packing_thread.hpp"
#include "common/work/parallel.hpp"

namespace remtools {
namespace {

// Largest single read: what it brings is scanned while it is still in cache.
constexpr std::size_t read_block = std::size_t{1} << 20;

// The number has not ended yet. Each of the packer's buffers is filled by as many reads as it
// takes, each scanned for the number's end while it is in cache, and handed over once full or
// once the input has decided; the outcome is what packing on this thread would have given.
modulus_outcome read_behind(byte_source& src, packing_thread& packer) noexcept {
  const std::size_t size = packer.slot_size();
  char* data = nullptr;
  std::size_t filled = 0;
  run_summary s;
  std::optional<failure> f;
  bool at_end = false;  // the input ended with the number
  while (s.end == run_summary::none && !at_end && !f && !packer.failed()) {
    data = packer.slot();
    filled = 0;
    s = {};
    while (filled < size && s.end == run_summary::none) {
      const read_result r = src.read(data + filled, size - filled);
      if (r.error != 0) {
        f = failure{fault::cannot_read, r.error};
        break;
      }
      if (r.size == 0) {
        at_end = true;
        break;
      }
      s.append(summarize_run(data, filled, filled + r.size));
      filled += r.size;
    }
    packer.hand_over(s.end == run_summary::none ? filled : s.end,
                     s.first_other == run_summary::none);
  }
  // Memory that ran out for bytes read before a failed read is the failure to tell.
  if (!packer.finish()) return failure{fault::out_of_memory};
  if (f) return *f;
  if (at_end) return modulus_after(src, data, data, true);
  return modulus_after(src, data + s.end, data + filled, false);
}

}  // namespace

modulus_outcome read_packed(byte_source& src, packed_number& into) noexcept {
  // One block of fixed size for what arrives; the packed store is the only thing that grows.
  const std::size_t hint = src.remaining_hint();
  const std::size_t room = hint != 0 && hint < read_block ? hint + 1 : read_block;
  const aligned_bytes block = make_aligned_bytes(room);
  if (!block) return failure{fault::out_of_memory};
  char* const data = block.get();
  std::size_t filled = 0;
  // Reads the next block; false with `f` set when that failed, `filled` 0 at the end.
  std::optional<failure> f;
  const auto fetch = [&]() noexcept -> bool {
    const read_result r = src.read(data, room);
    filled = r.size;
    if (r.error != 0) f = failure{fault::cannot_read, r.error};
    return r.error == 0;
  };

  // Leading whitespace is dropped as it comes.
  std::size_t start = 0;
  do {
    if (!fetch()) return *f;
    if (filled == 0) return std::int32_t{1};  // no number
  } while ((start = skip_space(data, 0, filled)) == filled);

  // Each block is packed while it is still in cache. A number that outgrows the first part is
  // packed from then on by a thread of its own while this one reads on.
  const std::size_t alone = std::clamp<std::size_t>(least_part_bytes() / 4, 1, read_block);
  bool may_split = worker_count() >= 2;
  packing_thread packer(into);
  run_summary s;
  for (;;) {
    s = summarize_run(data, start, filled);
    const std::size_t end = s.end == run_summary::none ? filled : s.end;
    if (!into.append(data + start, end - start, s.first_other == run_summary::none)) {
      return failure{fault::out_of_memory};
    }
    if (s.end != run_summary::none) break;
    if (may_split && into.size() >= alone) {
      may_split = false;
      if (packer.start(alone)) return read_behind(src, packer);
    }
    if (!fetch()) return *f;
    if (filled == 0) return modulus_after(src, data, data, true);
    start = 0;
  }
  return modulus_after(src, data + s.end, data + filled, false);
}

}  // namespace remtools
