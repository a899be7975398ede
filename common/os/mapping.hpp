// A read-only view of the rest of a regular file, safe against the file shrinking under it: its
// bytes are in view only inside the guarded read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>
#include <utility>

#include "common/os/system.hpp"

namespace remtools {

// Owns a mapping of a file's bytes from some offset to its end at the time of mapping.
class file_mapping {
 public:
  file_mapping() noexcept = default;
  // Maps the bytes of `file` from `offset` on, `size` of them; empty() on failure. The file
  // stays open for as long as the mapping is used.
  file_mapping(native_handle file, std::uint64_t offset, std::size_t size) noexcept;
  file_mapping(file_mapping&& other) noexcept { swap(other); }
  file_mapping& operator=(file_mapping&& other) noexcept {
    file_mapping(std::move(other)).swap(*this);
    return *this;
  }
  ~file_mapping();

  // Runs fn(arg) as one part of the guarded read in progress, on any thread: a vanished page
  // ends fn early, and the guard then fails. Returns false when fn was ended so. fn must own
  // nothing that needs a destructor. Outside a guard, fn simply runs.
  static bool run_part(void (*fn)(void*) noexcept, void* arg) noexcept;

  // Whether some part of the guarded read in progress was ended early, on any thread: a part
  // that waits on another's progress gives up then. False outside a guard.
  static bool part_ended() noexcept;

  // Says that the guarded read in progress, on any thread, is done with [p, p + n): where that
  // lies in the guarded mapping, the system may drop the page tables of the whole pages inside
  // it now, on this thread, rather than all of them on one thread when the mapping goes. Should
  // the bytes be read again, they come back from the file, or fault if it was cut. Anywhere
  // else, and outside a guard, it does nothing.
  static void release(const char* p, std::size_t n) noexcept;

  // How the bytes of a guarded read are to be taken: as the page cache makes them cost, or, for
  // tests, always through the mapping or always copied.
  enum class way { by_cost, mapped, copied };
  static void force_way(way w) noexcept;

  // Inside the guard: whether `workers` threads read `bytes`, a part of those in view, faster
  // by copying them (take_copied) than through the mapping, told by touching the pages of a few
  // stretches of them: so where the system holds them in small pages, each mapped on its own,
  // rather than in large ones mapped many at a time, and the workers are few. False where that
  // cannot be told, and for bytes shorter than 32 MiB; a vanished page ends the guarded read as
  // any access does. Forced (force_way), it says so for any bytes and any workers, but for a
  // file whose reads go past the page cache (O_DIRECT), which is never copied.
  static bool copying_pays(std::span<const char> bytes, unsigned workers) noexcept;

  // Inside the guard, on its own thread, once copying pays: from then on until the guard ends,
  // bytes_at() gives the parts of the guarded read copies of the view's bytes, read from the
  // file rather than through the mapping, so that no page of them is mapped.
  static void take_copied() noexcept;

  // The most bytes that one bytes_at() gives.
  static constexpr std::size_t copy_window = std::size_t{256} << 10;

  // Inside the guard, on any thread: where bytes [p, p + n) of the view, n at most copy_window,
  // are to be read: at p itself, or, once the guarded read is taken copied (take_copied), in a
  // window of this thread's own, valid until its next bytes_at(), which the copy fills from p
  // with as many of the bytes [p, end) as it holds. `end` bounds where the caller reads next,
  // so that the bytes of one call's window serve the calls that follow it. A copy that fails
  // ends the part as a vanished page does, and the guard then fails with its error code: EIO
  // where the file now ends before the bytes. Outside a guard, for bytes outside the view, and
  // where memory for a window ran out, p.
  static const char* bytes_at(const char* p, std::size_t n, const char* end) noexcept;

  bool empty() const noexcept { return base_ == nullptr; }
  std::size_t size() const noexcept { return size_; }

  // Runs f(bytes), bytes being the mapped ones, all size() of them; f returns how many of their
  // first bytes its outcome depends on. Returns 0 when the file still held those bytes after
  // f() was done, else the error code of a read failure: EIO for a vanished page, a failed
  // copy's own (bytes_at). A file cut short meanwhile loses
  // pages: touching one ends f() early. A cut inside the last page leaves no fault (the system
  // shows zero bytes up to the page's end), so the file's size is looked at again once f() is
  // done. The bytes are in view nowhere else: f must not keep them past its return.
  // f must own nothing that needs a destructor: it may be left by a long jump. Without a
  // mapping, f() runs on no bytes and 0 is returned. Threads that f() starts read the bytes
  // through run_part.
  //
  // One guard at a time per process: a guard entered while another is up, on any thread, is a
  // mistake of the program's own, which ends the process (abort) with a message that says so.
  template <class F>
  int guard(F& f) const noexcept {
    static_assert(std::is_trivially_destructible_v<F>,
                  "a guarded read may be left by a long jump: f must own nothing to destroy");
    return run_guarded(
        [](void* arg, std::span<const char> bytes) noexcept -> std::size_t {
          return (*static_cast<F*>(arg))(bytes);
        },
        &f);
  }

 private:
  int run_guarded(std::size_t (*fn)(void*, std::span<const char>) noexcept,
                  void* arg) const noexcept;
  // Copies bytes [from, from + n) of the view to `to` from the file: 0, or the error code of a
  // failed read, EIO where the file now ends before them.
  int copy(std::size_t from, char* to, std::size_t n) const noexcept;
  // 0 when the file still holds the first n bytes of the view, else EIO, or the error code of
  // a failure to tell: so that bytes copied count only as those read through the mapping do.
  int holds(std::size_t n) const noexcept;
  void swap(file_mapping& other) noexcept {
    std::swap(base_, other.base_);
    std::swap(length_, other.length_);
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(file_, other.file_);
    std::swap(offset_, other.offset_);
  }

  void* base_ = nullptr;  // page-aligned start of the mapping
  std::size_t length_ = 0;
  const char* data_ = nullptr;  // the byte at the requested offset
  std::size_t size_ = 0;
  native_handle file_{};
  std::uint64_t offset_ = 0;  // of data_ in the file
};

}  // namespace remtools
