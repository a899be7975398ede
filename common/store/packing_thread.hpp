// Packing a long number on a thread of its own while the caller reads on.
#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>

#include "common/os/aligned_bytes.hpp"
#include "common/store/packed_number.hpp"

namespace remtools {

// A ring of buffers between one reading thread, the caller, and one packing thread, which
// appends the buffers to a packed_number in the order they were handed over. The caller alone
// decides where the number ends: the packer only ever waits for the caller, and the caller
// waits for the packer only for a free buffer, which finite work frees.
//
// Protocol, on the caller's thread: start(); then any number of slot(), fill it, hand_over();
// then finish(), which returns once all that was handed over is packed. The number is not
// touched by the caller from start() to the end of finish().
class packing_thread {
 public:
  static constexpr std::size_t slots = 4;

  explicit packing_thread(packed_number& into) noexcept : into_(into) {}
  packing_thread(const packing_thread&) = delete;
  packing_thread& operator=(const packing_thread&) = delete;
  ~packing_thread() { finish(); }

  // Makes the buffers, of `size` > 0 bytes each, and starts the thread. False when either is
  // not to be had: nothing has started then, and the caller packs on its own.
  bool start(std::size_t size) noexcept;
  std::size_t slot_size() const noexcept { return size_; }

  // The buffer to fill next, once the packer is done with what it last held.
  char* slot() noexcept;
  // Appends the first n bytes of the buffer slot() gave to the number, on the packer's thread;
  // `digits_only` as for packed_number::append.
  void hand_over(std::size_t n, bool digits_only) noexcept;

  // True once memory ran out while packing; the packer then drops what it is handed.
  bool failed() const noexcept;

  // Waits until everything handed over is packed and ends the thread; false when memory ran
  // out. Does nothing more when called again.
  bool finish() noexcept;

 private:
  void pack() noexcept;

  packed_number& into_;
  std::size_t size_ = 0;
  std::size_t stride_ = 0;  // from one buffer's start to the next one's, keeping the alignment
  aligned_bytes buffers_;
  std::thread thread_;

  // Guarded by mutex_. Buffer k % slots holds the k-th handover.
  mutable std::mutex mutex_;
  std::condition_variable handed_cv_;  // the packer waits on it for handed_ or closing_
  std::condition_variable packed_cv_;  // the caller waits on it for packed_
  std::size_t handed_ = 0;
  std::size_t packed_ = 0;
  bool closing_ = false;
  bool failed_ = false;
  struct handover {
    std::size_t n;
    bool digits_only;
  };
  std::array<handover, slots> handovers_{};
};

}  // namespace remtools
