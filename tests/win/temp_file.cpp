/*
 * Keeps a temporary file behind one Windows handle, whose file pointer writing, seeking and
 * truncating share. A failed constructor leaves the handle invalid, which is_open() reports.
 * Closing the last handle deletes the file.
 */
#include <windows.h>

#include "temp_file.hpp"

namespace testing_support {

std::size_t page_size() {
  SYSTEM_INFO info;
  ::GetSystemInfo(&info);
  // Offsets of mapped views must be multiples of this granularity, which can exceed the hardware
  // page size.
  return info.dwAllocationGranularity;
}

temp_file::temp_file() : handle_(INVALID_HANDLE_VALUE) {
  char dir[MAX_PATH + 1];
  char name[MAX_PATH + 1];
  if (::GetTempPathA(sizeof dir, dir) == 0) return;
  // Passing 0 makes the call create the file, so the open below must accept an existing one.
  if (::GetTempFileNameA(dir, "rem", 0, name) == 0) return;
  handle_ = ::CreateFileA(
      name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
}

temp_file::~temp_file() {
  if (is_open()) ::CloseHandle(handle_);
}

bool temp_file::is_open() const {
  return handle_ != INVALID_HANDLE_VALUE;
}

bool temp_file::write(std::string_view bytes) {
  while (!bytes.empty()) {
    // WriteFile takes a 32-bit count, so 2.5 GiB goes out as 1, 1 and 0.5 GiB.
    const DWORD n = bytes.size() < (DWORD{1} << 30) ? static_cast<DWORD>(bytes.size()) : 1u << 30;
    DWORD written = 0;
    if (::WriteFile(handle_, bytes.data(), n, &written, nullptr) == 0 || written == 0) return false;
    bytes.remove_prefix(written);
  }
  return true;
}

bool temp_file::seek(std::uint64_t offset) {
  LARGE_INTEGER to;
  to.QuadPart = static_cast<LONGLONG>(offset);
  return ::SetFilePointerEx(handle_, to, nullptr, FILE_BEGIN) != 0;
}

bool temp_file::truncate(std::uint64_t size) {
  const std::int64_t at = position();
  if (at < 0 || !seek(size) || ::SetEndOfFile(handle_) == 0) return false;
  // SetEndOfFile cuts at the file pointer, so the caller's position is put back, even past the new
  // end.
  return seek(static_cast<std::uint64_t>(at));
}

std::int64_t temp_file::position() const {
  LARGE_INTEGER at;
  if (::SetFilePointerEx(handle_, LARGE_INTEGER{}, &at, FILE_CURRENT) == 0) return -1;
  return at.QuadPart;
}

// A handle's buffering is chosen when it is opened, and this one is open already.
bool temp_file::read_past_cache() {
  return false;
}

}  // namespace testing_support
