#include "common/store/packing_thread.hpp"

#include <exception>
#include <new>

namespace remtools {

bool packing_thread::start(std::size_t size) noexcept {
  stride_ = (size + read_alignment - 1) / read_alignment * read_alignment;
  buffers_ = make_aligned_bytes(slots * stride_);
  if (!buffers_) return false;
  size_ = size;
  try {
    thread_ = std::thread([this] { pack(); });
  } catch (const std::exception&) {
    buffers_.reset();
    return false;
  }
  return true;
}

char* packing_thread::slot() noexcept {
  std::unique_lock lock(mutex_);
  packed_cv_.wait(lock, [this] { return handed_ - packed_ < slots; });
  return buffers_.get() + handed_ % slots * stride_;
}

void packing_thread::hand_over(std::size_t n, bool digits_only) noexcept {
  {
    const std::lock_guard lock(mutex_);
    handovers_[handed_ % slots] = {n, digits_only};
    ++handed_;
  }
  handed_cv_.notify_one();
}

bool packing_thread::failed() const noexcept {
  const std::lock_guard lock(mutex_);
  return failed_;
}

bool packing_thread::finish() noexcept {
  if (thread_.joinable()) {
    {
      const std::lock_guard lock(mutex_);
      closing_ = true;
    }
    handed_cv_.notify_one();
    thread_.join();
  }
  return !failed_;
}

void packing_thread::pack() noexcept {
  std::unique_lock lock(mutex_);
  for (;;) {
    handed_cv_.wait(lock, [this] { return packed_ != handed_ || closing_; });
    if (packed_ == handed_) return;
    const std::size_t k = packed_ % slots;
    const handover h = handovers_[k];
    const bool drop = failed_;
    lock.unlock();
    const bool packed = drop || into_.append(buffers_.get() + k * stride_, h.n, h.digits_only);
    lock.lock();
    if (!packed) failed_ = true;
    ++packed_;
    packed_cv_.notify_one();
  }
}

}  // namespace remtools
