// A read-only view of the rest of a regular file, safe against the file shrinking under it.
#pragma once

#include <cstddef>
#include <utility>

namespace remtools {

// Owns a mapping of a file's bytes from some offset to its end at the time of mapping.
class file_mapping {
 public:
  file_mapping() noexcept = default;
  // Maps the bytes of `fd` from `offset` on, `size` of them; empty() on failure.
  file_mapping(int fd, std::size_t offset, std::size_t size) noexcept;
  file_mapping(file_mapping&& other) noexcept { swap(other); }
  file_mapping& operator=(file_mapping&& other) noexcept {
    file_mapping(std::move(other)).swap(*this);
    return *this;
  }
  ~file_mapping();

  bool empty() const noexcept { return data_ == nullptr; }
  const char* data() const noexcept { return data_; }
  std::size_t size() const noexcept { return size_; }

  // Runs f(). If the file is cut short meanwhile, touching a vanished page raises SIGBUS; that
  // ends f() early and guard() returns false. Any other SIGBUS keeps its default action.
  // f must own nothing that needs a destructor: it is left by a long jump. Without a mapping,
  // f() simply runs.
  template <class F>
  bool guard(F& f) const noexcept {
    if (empty()) {
      f();
      return true;
    }
    return run_guarded(
        static_cast<const char*>(base_), length_,
        [](void* arg) noexcept { (*static_cast<F*>(arg))(); }, &f);
  }

 private:
  static bool run_guarded(const char* lo, std::size_t n, void (*fn)(void*) noexcept,
                          void* arg) noexcept;
  void swap(file_mapping& other) noexcept {
    std::swap(base_, other.base_);
    std::swap(length_, other.length_);
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
  }

  void* base_ = nullptr;  // page-aligned start of the mapping
  std::size_t length_ = 0;
  const char* data_ = nullptr;  // the byte at the requested offset
  std::size_t size_ = 0;
};

}  // namespace remtools
