// What the programs ask of the operating system, beyond the byte source, the buffer and the
// file mapping (source.hpp, buffer.hpp, mapping.hpp). Each system's side lives in a folder of
// its own: unix/, with what Linux and the other POSIX systems do apart in unix/linux/ and
// unix/posix/, and win/.
#pragma once

#include <cstddef>
#include <string_view>
#include <thread>

namespace remtools {

#if defined(_WIN32)
using native_handle = void*;                          // a HANDLE
inline constexpr std::string_view line_end = "\r\n";  // the text-mode line of the console
#else
using native_handle = int;  // a file descriptor
inline constexpr std::string_view line_end = "\n";
#endif

// The CPUs this process may run on: its affinity mask where the system has one, else the
// CPUs online. At least 1.
unsigned usable_cpus() noexcept;

// Spreads the threads of a split over those CPUs. Some schedulers start a new thread on its
// creator's CPU and leave it there for the tens of milliseconds that a split takes, other CPUs
// idle. cpu_rank() tells where the calling thread runs, as the rank of its CPU in the
// process's affinity mask; start_on_cpu(from, k), called on a thread, moves it to the CPU k
// ranks after `from`, wrapping around, and leaves it free to move on from there, as the
// process's mask allows (a thread tied to one CPU would wait while another program holds it).
// start_on_cpu(t, from, k) does the same for the thread t, called by the thread that started
// it: a new thread queued on its creator's CPU runs only once the scheduler moves it, which
// took up to 6 ms, or the creator waits. Advice only: nothing observable depends on it. Where
// the system has no such mask, cpu_rank() is 0 and start_on_cpu does nothing.
unsigned cpu_rank() noexcept;
void start_on_cpu(unsigned from, unsigned k) noexcept;
void start_on_cpu(std::thread& t, unsigned from, unsigned k) noexcept;

native_handle standard_input() noexcept;
native_handle standard_output() noexcept;
native_handle standard_error() noexcept;

// Writes all of [p, p + n) to `h`, retrying short and interrupted writes and waiting while a
// non-blocking descriptor is full; returns 0 or the system's error code.
int write_all(native_handle h, const char* p, std::size_t n) noexcept;

// The system's own text for an error code of read_result, write_all or a guarded mapping,
// without a final newline or period; written into [out, out + n), n > 0, cut to fit.
// Allocates nothing.
std::string_view error_text(int code, char* out, std::size_t n) noexcept;

}  // namespace remtools
