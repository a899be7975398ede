// Where the input bytes come from.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/os/aligned_bytes.hpp"
#include "common/os/mapping.hpp"
#include "common/os/system.hpp"

namespace remtools {

struct read_result {
  std::size_t size = 0;  // 0 with error 0 means the end of the input
  int error = 0;         // the system's error code of a failed read
};

class byte_source {
 public:
  virtual ~byte_source() = default;
  // Reads at most n > 0 bytes into p.
  virtual read_result read(char* p, std::size_t n) noexcept = 0;
  // How many bytes remain before the first read, where the source knows (a regular file),
  // else 0. Used only to size the buffer; the input may still end sooner or later.
  virtual std::size_t remaining_hint() noexcept { return 0; }
  // Before the first read: the remaining bytes as a mapping, where that beats reading them;
  // empty() otherwise. Mapping does not move the source's position.
  virtual file_mapping map_remaining() noexcept { return {}; }
  // Moves the position by `delta` bytes where the source can seek: forward over mapped bytes
  // that were used, backward over read bytes that were not, so that whoever reads the same
  // open file next starts just after the last byte used. A no-op elsewhere.
  virtual void reposition(std::int64_t /*delta*/) noexcept {}
};

// An open file, pipe, terminal or console of the system, read as raw bytes. Reads that a
// signal interrupts are retried, and a descriptor that another process made non-blocking is
// waited for; its flags are left as they are. Where it is a pipe, a wider one may be asked for.
// A file opened with O_DIRECT, which then takes only aligned blocks, and a pipe's reads with room
// for less than a packet, whose rest the system would drop in a pipe made with O_DIRECT, go
// through memory of the source's own.
class handle_source final : public byte_source {
 public:
  explicit handle_source(native_handle h) noexcept;
  read_result read(char* p, std::size_t n) noexcept override;
  std::size_t remaining_hint() noexcept override;
  file_mapping map_remaining() noexcept override;
  void reposition(std::int64_t delta) noexcept override;

 private:
  // How reads go: as asked; a file opened with O_DIRECT in aligned blocks; a pipe's with room
  // for any packet.
  enum class read_kind : unsigned char { as_asked, aligned_blocks, whole_packets };
  read_result read_plain(char* p, std::size_t n) noexcept;
  read_result read_blocks(char* p, std::size_t n) noexcept;
  read_result read_packets(char* p, std::size_t n) noexcept;
  // Whether held_bytes_ is there, made on the first call; false where memory ran out.
  bool hold() noexcept;

  native_handle handle_;
  std::uint64_t offset_ = 0;   // where a regular file stood when the source was made
  std::size_t remaining_ = 0;  // its bytes from there on; 0 for anything else
  read_kind reads_ = read_kind::as_asked;
  aligned_bytes held_bytes_;  // where blocks and packets land
  std::size_t held_at_ = 0;   // the bytes of a packet not yet given: [held_at_, + held_)
  std::size_t held_ = 0;
};

}  // namespace remtools
