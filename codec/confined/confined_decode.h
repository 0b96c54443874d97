#pragma once
// Decoding in the confined decoding process. Every decode by a library this project does not own
// goes through decode(): the bytes go to a process of their own (kept warm, one fresh child per
// picture) that reads no file and opens no connection, under memory and CPU limits the kernel
// enforces, set from the picture the headers declare before the file's data is read. The rows
// come back through shared memory, written where the caller reads them.
//
// Decodes running at once share one budget of half the machine's memory and the cores this
// process may use; a decode waits for room rather than fail. Thread-safe.

#include "codec/confined/decoding_job.h"
#include "codec/confined/shared_rows.h"

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace confined {

enum class Outcome {
    decoded,
    not_a_picture,  // the headers declare no picture of the job's kind
    too_large,      // the declared picture is beyond the readers' size limits
    not_decoded,    // the library refused the data
    over_limit,     // the decode ended at its memory, CPU or time limit, or crashed
    unavailable,    // no decoding process could be started
};

// What the child that decoded spent, as the kernel counted it when it was reaped.
struct Spent {
    std::int64_t peak_resident_bytes = 0;
    double cpu_seconds = 0;
};

struct Handback {
    Outcome outcome = Outcome::unavailable;
    Spent spent;
    Declaration declared;               // known from not_decoded on
    SharedRows rows;                    // decoded: rows_bytes(declared) bytes
    std::vector<std::uint8_t> report;   // decoded, not_decoded: the job's report
    bool ok() const { return outcome == Outcome::decoded; }
};

// Decodes `input` with the job in the decoding process. `threads` above 1 asks for more threads
// of the library; it gets as many as there are free cores, at least one.
Handback decode(const DecodingJob& job, std::span<const std::uint8_t> input, std::string_view options = {},
                std::int32_t threads = 1);

// The limits a decode of this declaration runs under.
struct Limits {
    std::int64_t memory_bytes = 0;
    std::int64_t cpu_seconds = 0;
    double wall_seconds = 0;
};
Limits header_limits(const DecodingJob& job, std::int32_t threads = 1);
Limits decode_limits(const DecodingJob& job, const Declaration& declared, std::int32_t threads);

// Starts the decoding processes now, those not running, rather than at the first picture; they
// get ready beside the caller. Not needed: decode() starts one when it must.
void start_decoding_process();

// From now on decodes run in this process, without limits: for the fuzzers, whose inputs are
// many and small and whose own limits stand in. Cannot be undone.
void run_jobs_in_this_process();

// The cores this process may run on (its affinity), at least 1.
std::int32_t usable_cores();

// What the last decode on this thread spent in the decoding process, and the limits it ran under
// (zero before the first, and for a decode run in this process): for the tests and benchmarks of
// a path that hands back only a picture.
struct LastDecode {
    Spent spent;
    Limits limits;
    Outcome outcome = Outcome::unavailable;
};
LastDecode last_decode_on_this_thread();

// For tests: the pid of the decoding process that serves `job` (0 when none runs).
std::int64_t decoding_process_id(const DecodingJob& job);

// The decoding process itself: serves the program on descriptor 3 with these jobs until the
// program ends, keeping up to `most_waiting` children forked ahead. Returns
// the process's exit status. What a decoding program's main calls.
int serve_decoding_process(std::span<const DecodingJob* const> jobs, std::size_t most_waiting);

}  // namespace confined
