#pragma once
// What the program, the decoding process and its children say to each other: fixed-size messages
// over sequenced-packet sockets, descriptors passed beside them. Everything a child says is
// checked before it is used.

#include "codec/confined/decoding_job.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include <sys/types.h>

namespace confined::wire {

// The CPU limit a child starts under may be raised to this, and no further; the program lowers it
// to what the picture may take once the headers have been read.
inline constexpr std::int64_t kHardCpuSeconds = 3600;

// Program to decoding process, on the control socket.
// end: the child is ended and reaped before the reply; release: it has reported success and is
// stopped, then ended and reaped without a reply, the program not waiting for it.
enum class Request : std::uint32_t { start = 1, end = 2, release = 3 };
struct ControlRequest {
    Request request = Request::start;
    std::int32_t pid = 0;           // end: the child to end and reap
    std::int32_t threads = 1;       // start
    std::int64_t memory_bytes = 0;  // start: the limits the headers are read under
    std::int64_t cpu_seconds = 0;
    std::array<char, 32> job{};
    std::array<char, 64> options{};
    // start, declared by the program: the picture, and the size of the rows sent as a third
    // descriptor; the limits above are then the picture's.
    Declaration declared{};
    std::uint64_t rows_bytes = 0;
};
// The descriptors a start request comes with: the input and the child's channel, and the rows
// where the program declared the picture.
inline std::size_t start_descriptors(const ControlRequest& request) { return request.rows_bytes > 0 ? 3 : 2; }

// Start: the child's pid (0: none started). End: its wait status and what it spent.
struct ControlReply {
    std::int32_t pid = 0;
    std::int32_t status = 0;
    std::int64_t peak_resident_bytes = 0;
    std::int64_t cpu_microseconds = 0;
};

// Child and program, on the job's own socket. A finished child that wrote the picture in rows of
// its own sends them beside its report, in place of the program's.
enum class Kind : std::uint32_t { declared = 1, refused = 2, go = 3, finished = 4 };
struct JobMessage {
    Kind kind = Kind::refused;
    Declaration declared;            // declared
    std::uint64_t rows_bytes = 0;    // go: the size of the rows sent with it
    std::uint32_t ok = 0;            // finished
    std::uint32_t report_size = 0;   // finished
    std::int64_t peak_resident_bytes = 0;  // finished: what the child says it spent
    std::int64_t cpu_microseconds = 0;
    std::array<std::uint8_t, kMaxNote> report{};
};

// Sets a child's memory limit (RLIMIT_DATA, with no hard ceiling: its filter keeps the child from
// raising it) and CPU limit (`cpu_seconds`, ending it at `cpu_hard_seconds`); false when the
// kernel refuses either. The sanitized build sets no memory limit: its shadow memory alone is far
// above any limit.
bool set_child_limits(pid_t child, std::int64_t memory_bytes, std::int64_t cpu_seconds, std::int64_t cpu_hard_seconds);

// One message, with up to three descriptors; false when the socket fails. Retries on EINTR.
bool send_message(int socket, const void* message, std::size_t size, std::span<const int> descriptors = {});
// One message of exactly `size` bytes and up to `max_descriptors` descriptors (closed and refused
// when more come); returns false on end, error or a message of another size.
bool receive_message(int socket, void* message, std::size_t size, int* descriptors = nullptr,
                     std::size_t max_descriptors = 0, std::size_t* received_descriptors = nullptr);

}  // namespace confined::wire
