#pragma once
// What a decode by a library this project does not own looks like to the decoding process: a job
// with a name, what it may spend, and a session that first declares the picture from the headers
// and then decodes it into rows the program hands it. The layer that owns a library adds its job;
// the decoding process runs it, and the program gets the rows back through shared memory.
//
// Call order in the decoding process: warm_up once before any file; per file open, declare, then
// (after the program has set the limits and sent the rows) decode. A job whose headers this
// project reads itself declares in the program instead: the child then gets the limits and the
// rows with the file, and its own declaration must agree.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace confined {

// Largest job note or report, in bytes: a palette of 256 entries and a few facts.
inline constexpr std::size_t kMaxNote = 4096;

// What the headers declare: the picture and the rows the decode writes for the program. Rows are
// width x bits_per_pixel bits, padded to a multiple of 4 bytes, top row first.
struct Declaration {
    std::int64_t width = 0;
    std::int64_t height = 0;
    // Samples a pixel shows: 1 grey, 3 colour, 4 colour with alpha. The limits follow from these.
    std::int32_t shown_samples_per_pixel = 0;
    std::int32_t bits_per_pixel = 0;
    bool operator==(const Declaration&) const = default;
};

// Bytes a row of the declared picture takes, and the rows together; 0 when they do not fit.
std::size_t row_stride(const Declaration& declared);
std::size_t rows_bytes(const Declaration& declared);
// Width x height x shown samples a pixel.
std::int64_t shown_samples(const Declaration& declared);

// What a decoding process may spend: memory and CPU time, a fixed allowance plus a share of each
// shown sample of the declared picture. The headers are read under the fixed allowance alone.
struct CostRule {
    std::int64_t fixed_bytes = 0;
    std::int64_t bytes_per_sample = 0;
    double fixed_seconds = 1.0;
    double seconds_per_megasample = 0.0;
};

class DecodeSession {
public:
    virtual ~DecodeSession() = default;
    // The picture the headers declare; false when the bytes are no picture of this kind.
    virtual bool declare(Declaration& declared) = 0;
    // The picture into `rows` (rows_bytes(declared) bytes, row_stride apart). `report` receives
    // what the program keeps beside the rows (at most kMaxNote bytes); it is handed back also when
    // the decode fails. false: not decoded.
    virtual bool decode(std::span<std::uint8_t> rows, std::vector<std::uint8_t>& report) = 0;
};

// The decoding programs. The codec's own maps only the codec's libraries: its children fork
// quickly and have little code at hand. The toolkit's also holds the toolkit's image readers.
enum class DecodingProgram : std::uint8_t { codec, toolkit };

struct DecodingJob {
    std::string_view name;  // at most 31 bytes
    CostRule cost;
    // Decodes a tiny picture of its own, before any file is read: in the decoding process, so that
    // the library loads what it loads lazily (plugins); in each child while it waits, so that the
    // code a decode runs is at hand. May be null.
    void (*warm_up)() = nullptr;
    // A session over the input; `options` are the caller's (a format name), `threads` the threads
    // the decode may use.
    std::unique_ptr<DecodeSession> (*open)(std::span<const std::uint8_t> input, std::string_view options,
                                           std::int32_t threads) = nullptr;
    // The declaration by this project's own reading of the headers, in the program; false when the
    // bytes are no picture of this kind. Null where only the library can tell.
    bool (*declare_here)(std::span<const std::uint8_t> input, std::string_view options,
                         Declaration& declared) = nullptr;
    // The decoding program that serves the job: the one whose main lists it.
    DecodingProgram program = DecodingProgram::codec;
};

}  // namespace confined
