// Address space reserved first and opened as the number fills it: what the POSIX and Windows
// sides offer for a buffer that grows without moving (reserved_buffer.cpp). Each system's side
// is in unix/posix/ or win/.
#pragma once

#include <cstddef>

namespace remtools::address_space {

// The unit in which space is reserved and opened.
std::size_t page_size() noexcept;

// The most address space worth reserving for one number: more than memory could ever fill
// costs nothing on POSIX, and time on Windows, where it is bounded by the commit limit. Under
// a limit on the process's address space, POSIX gets what leaves the rest of the process room,
// found by trying reservations.
std::size_t widest_reservation() noexcept;

// `size` bytes of inaccessible address space, or nullptr where the system refuses them.
char* reserve(std::size_t size) noexcept;

// Opens [p, p + size) of a reservation for reading and writing; false where the system refuses
// the memory, with nothing opened.
bool open(char* p, std::size_t size) noexcept;

// Gives back a whole reservation of `size` bytes at p.
void release(char* p, std::size_t size) noexcept;

}  // namespace remtools::address_space
