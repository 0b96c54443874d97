/*
 * Converts between 8-bit grey pictures and bitonal data, either packed bits (eight pixels per
 * byte, leftmost in bit 7) or Group 4 streams coded by the g4_ functions. Every path first
 * validates the size through packed_layout, which reports and refuses sizes before any allocation.
 * Decoders expand packed bits into samples with unpack, and encoders threshold grey into bits with
 * pack. Polarity flags and the sizes of the last encode live in one shared BitonalState; forms
 * without a state argument initialise that instance and delegate to the forms that take one. Every
 * public conversion runs inside a guard that turns std::bad_alloc into an empty result and a line
 * on the error stream.
 */
#include "codec/bitonal/bitonal.h"

#include "codec/diagnostics.h"
#include "codec/byte_cursor.h"
#include "codec/checked_size.h"
#include "codec/bitonal/group4.h"

#include <algorithm>
#include <cstdio>
#include <new>

namespace codec {
namespace {

// Row geometry in pixels and bytes, derived once from the checked width and height.
struct PackedLayout {
    std::size_t width = 0;
    std::size_t height = 0;
    std::size_t padded_width = 0;  // width rounded up to a multiple of 8
    // Bytes per packed row, (width + 7) / 8; for width 10 this is 2, so padded_width is 16.
    std::size_t row_bytes = 0;
    std::size_t packed_bytes = 0;
};

// The layout of a packed picture, or nothing (with a line on the error stream) for a size that is
// zero, negative or beyond the limits, before anything is allocated.
std::optional<PackedLayout> packed_layout(const char* function, std::int32_t width, std::int32_t height)
{
    // Requiring the packed size times 8 to fit in int32 also bounds the padded grey picture of
    // padded_width x height samples that the decoders allocate.
    const auto packed = packed_byte_count(width, height);
    // The padded grey picture must fit as well.
    const auto padded = packed ? checked_mul(*packed, 8) : std::nullopt;
    if (!padded || !fits_int32(*padded)) {
        report("ERROR : %s : invalid image size %d x %d\n", function, width, height);
        return std::nullopt;
    }
    PackedLayout layout;
    layout.width = static_cast<std::size_t>(width);
    layout.height = static_cast<std::size_t>(height);
    layout.row_bytes = (layout.width + 7) / 8;
    layout.padded_width = layout.row_bytes * 8;
    layout.packed_bytes = static_cast<std::size_t>(*packed);
    return layout;
}

// Unpacks the first bytes of data (as far as they reach, at most the picture) into consecutive
// samples: a set bit becomes set_value, a clear bit the other of 0 and 255.
void unpack(std::span<const std::uint8_t> data, std::size_t byte_count, std::uint8_t set_value,
            std::span<std::uint8_t> samples)
{
    const std::uint8_t clear_value = static_cast<std::uint8_t>(255 - set_value);
    ByteCursor cursor(data);
    // Takes no more bytes than data holds, so short data leave the remaining samples as the caller
    // filled them. samples must hold 8 samples per byte taken, which the padded buffers of the
    // callers do.
    const auto bytes = cursor.take(std::min(cursor.remaining(), byte_count));
    for (std::size_t i = 0; i < bytes->size(); ++i) {
        const std::uint8_t byte = (*bytes)[i];
        for (std::size_t k = 0; k < 8; ++k)
            samples[i * 8 + k] = (byte & (0x80 >> k)) ? set_value : clear_value;
    }
}

// Polarity 1 maps a set bit to grey 0; any other value maps it to 255.
std::uint8_t set_bit_value(std::int32_t polarity) { return polarity == 1 ? 0 : 255; }

// Packs a grey picture into rows of whole bytes: a sample above 128 sets its bit; padding samples
// count as 0. With polarity 1 every byte is inverted (so the padding bits are then 1).
std::vector<std::uint8_t> pack(std::span<const std::uint8_t> grey, const PackedLayout& layout, std::int32_t polarity)
{
    std::vector<std::uint8_t> packed(layout.packed_bytes);
    for (std::size_t r = 0; r < layout.height; ++r) {
        const std::uint8_t* row = grey.data() + r * layout.width;
        for (std::size_t b = 0; b < layout.row_bytes; ++b) {
            std::uint8_t pack_byte = 0;
            for (std::size_t k = 0; k < 8; ++k) {
                const std::size_t x = b * 8 + k;
                // Padding columns at or past width stay 0 before any inversion, and a sample of
                // exactly 128 gives a clear bit.
                if (x < layout.width && row[x] > 128)
                    pack_byte |= static_cast<std::uint8_t>(0x80 >> k);
            }
            // Inverting the whole byte also sets the padding bits with polarity 1; the Group 4
            // coder never examines columns at or past width, so the padding does not change its
            // output.
            packed[r * layout.row_bytes + b] = polarity == 1 ? static_cast<std::uint8_t>(~pack_byte) : pack_byte;
        }
    }
    return packed;
}

// Decodes a Group 4 stream into packed rows. On an invalid size or a stream that yields no
// complete line, rows comes back empty and a line is reported.
Group4Rows g4_to_rows(const char* function, std::span<const std::uint8_t> data, std::int32_t width,
                      std::int32_t height, std::int32_t polarity)
{
    Group4Rows out;
    const auto layout = packed_layout(function, width, height);
    if (!layout)
        return out;
    std::int32_t decoded = 0;
    // decoded receives the byte count of complete lines, that is lines times row_bytes, while rows
    // holds the full picture with later rows left zero.
    g4_decompress_mem(data, width, height, out.rows, decoded);
    // Not one line decoded: the data are no Group 4 stream of this picture (a TIFF file, say).
    if (decoded <= 0) {
        report("ERROR : %s : no Group 4 line could be decoded\n", function);
        out.rows.clear();
        return out;
    }
    out.row_bytes = layout->row_bytes;
    // Turns the byte count back into lines: width 10 and 5 complete lines give 10 bytes, and 10 /
    // 2 = 5.
    out.lines = static_cast<std::int32_t>(static_cast<std::size_t>(decoded) / layout->row_bytes);
    out.set_value = set_bit_value(polarity);
    return out;
}

// Expands g4_to_rows output to width x height grey. out_lines, when given, is written only on
// success.
std::vector<std::uint8_t> g4_to_gray(const char* function, std::span<const std::uint8_t> data, std::int32_t width,
                                     std::int32_t height, std::int32_t polarity, std::int32_t* out_lines = nullptr)
{
    Group4Rows decoded = g4_to_rows(function, data, width, height, polarity);
    if (decoded.rows.empty())
        return {};
    // Rows are non-empty only when the same size passed packed_layout in g4_to_rows, so this
    // layout is present.
    const auto layout = packed_layout(function, width, height);
    // Filling with the clear value makes the rows the stream did not reach come out as background.
    std::vector<std::uint8_t> grey(layout->width * layout->height, decoded.clear_value());
    const auto lines = static_cast<std::size_t>(decoded.lines);
    if (out_lines)
        *out_lines = decoded.lines;
    // unpack writes whole bytes, so each row is expanded into this padded_width scratch row and
    // only its first width samples are copied.
    std::vector<std::uint8_t> padded_row(layout->padded_width);
    for (std::size_t r = 0; r < lines; ++r) {
        unpack(std::span<const std::uint8_t>(decoded.rows).subspan(r * layout->row_bytes, layout->row_bytes),
               layout->row_bytes, decoded.set_value, padded_row);
        std::copy_n(padded_row.begin(), layout->width, grey.begin() + static_cast<std::ptrdiff_t>(r * layout->width));
    }
    return grey;
}

// Checks shared by both encoders; the grey picture must hold width x height samples.
std::optional<PackedLayout> encoder_layout(BitonalState& state, const char* function,
                                           std::span<const std::uint8_t> grey, std::int32_t width,
                                           std::int32_t height)
{
    // The attempted size is recorded and last_length zeroed before any check, so a failed encode
    // leaves last_length 0 and the width and height of that attempt.
    state.last_width = width;
    state.last_height = height;
    state.last_length = 0;
    auto layout = packed_layout(function, width, height);
    // Only checked once the size is known valid; a longer grey span is accepted and only its first
    // width x height samples are read.
    if (layout && grey.size() < layout->width * layout->height) {
        report("ERROR : %s : %zu grey samples for an image of %d x %d\n", function, grey.size(), width,
                     height);
        return std::nullopt;
    }
    return layout;
}

// Runs a decoder; memory that cannot be had makes it fail with its line, never an exception.
template <typename Body>
auto guarded_decode(const char* message, Body body) -> decltype(body())
{
    try {
        return body();
    } catch (const std::bad_alloc&) {
        report_text(message);
        // The value-initialised result is empty: an empty vector, or a Group4Rows with no rows.
        return {};
    }
}

// Runs an encoder body; on std::bad_alloc it reports the message and leaves the outputs and
// last_length cleared, returning 0.
template <typename Body>
std::int32_t guarded_encode(BitonalState& state, const char* message, std::vector<std::uint8_t>& io_bytes,
                            std::int32_t& out_length, Body body)
{
    try {
        return body();
    } catch (const std::bad_alloc&) {
        report_text(message);
        io_bytes.clear();
        out_length = 0;
        state.last_length = 0;
        return 0;
    }
}

}  // namespace

// Function-local static, so the instance is constructed on first use and shared by every caller in
// the process.
BitonalState& bitonal_state()
{
    static BitonalState state;
    return state;
}


// Does nothing while initialised is set; otherwise restores every field to its default and sets
// the flag, so flags set afterwards survive later calls.
void init_bitonal_state()
{
    auto& state = bitonal_state();
    if (state.initialised)
        return;
    state = BitonalState{};
    state.initialised = true;
}

// Returned by value; conversions that are passed this copy neither see nor change the shared
// instance.
BitonalState bitonal_state_snapshot()
{
    init_bitonal_state();
    return bitonal_state();
}

// The forms without a state argument initialise the shared instance and convert with it.
std::vector<std::uint8_t> type6_raw_to_gray(std::span<const std::uint8_t> data, std::int32_t width,
                                            std::int32_t height)
{
    init_bitonal_state();
    return type6_raw_to_gray(bitonal_state(), data, width, height);
}

std::vector<std::uint8_t> type8_raw_to_gray(std::span<const std::uint8_t> data, std::int32_t width,
                                            std::int32_t height)
{
    init_bitonal_state();
    return type8_raw_to_gray(bitonal_state(), data, width, height);
}

std::vector<std::uint8_t> type6_g4_to_gray(std::span<const std::uint8_t> data, std::int32_t width,
                                           std::int32_t height)
{
    init_bitonal_state();
    return type6_g4_to_gray(bitonal_state(), data, width, height);
}

std::vector<std::uint8_t> type8_g4_to_gray(std::span<const std::uint8_t> data, std::int32_t width,
                                           std::int32_t height)
{
    init_bitonal_state();
    return type8_g4_to_gray(bitonal_state(), data, width, height);
}

std::vector<std::uint8_t> type8_g4_to_gray(std::span<const std::uint8_t> data, std::int32_t width, std::int32_t height,
                                           std::int32_t& out_lines)
{
    init_bitonal_state();
    // Zeroed up front so every failure path, including a bad_alloc caught by the guard, leaves
    // out_lines 0.
    out_lines = 0;
    return guarded_decode("Error: malloc for type8_output_image failed\n", [&] {
        return g4_to_gray("type8_g4_to_gray", data, width, height, bitonal_state().type8_g4_polarity, &out_lines);
    });
}

std::int32_t gray_to_type8_raw(std::span<const std::uint8_t> grey, std::int32_t width, std::int32_t height,
                               std::vector<std::uint8_t>& io_bytes, std::int32_t& out_length)
{
    init_bitonal_state();
    return gray_to_type8_raw(bitonal_state(), grey, width, height, io_bytes, out_length);
}

std::int32_t gray_to_type8_g4(std::span<const std::uint8_t> grey, std::int32_t width, std::int32_t height,
                              std::vector<std::uint8_t>& io_bytes, std::int32_t& out_length)
{
    init_bitonal_state();
    return gray_to_type8_g4(bitonal_state(), grey, width, height, io_bytes, out_length);
}

std::vector<std::uint8_t> type6_raw_to_gray(const BitonalState& state, std::span<const std::uint8_t> data,
                                            std::int32_t width, std::int32_t height)
{
    return guarded_decode("Error: malloc for type6_output_image_padded failed\n", [&]() -> std::vector<std::uint8_t> {
        // The grey output keeps the padded row width; the padding samples show the padding bits.
        const auto layout = packed_layout("type6_raw_to_gray", width, height);
        if (!layout)
            return {};
        // Zero-filled, so when data are shorter than packed_bytes the pixels not covered remain 0.
        std::vector<std::uint8_t> padded(layout->padded_width * layout->height, 0);
        unpack(data, layout->packed_bytes, set_bit_value(state.type6_raw_polarity), padded);
        return padded;
    });
}

std::vector<std::uint8_t> type8_raw_to_gray(const BitonalState& state, std::span<const std::uint8_t> data,
                                            std::int32_t width, std::int32_t height)
{
    return guarded_decode("Error: malloc for type8_output_image failed\n", [&]() -> std::vector<std::uint8_t> {
        const auto layout = packed_layout("type8_raw_to_gray", width, height);
        if (!layout)
            return {};
        // Decodes into padded rows first, since packed rows start on byte boundaries, then copies
        // the first width samples of each row into a dense width x height picture.
        std::vector<std::uint8_t> padded(layout->padded_width * layout->height, 0);
        unpack(data, layout->packed_bytes, set_bit_value(state.type8_raw_decode_polarity), padded);
        std::vector<std::uint8_t> grey(layout->width * layout->height);
        for (std::size_t r = 0; r < layout->height; ++r)
            std::copy_n(padded.begin() + static_cast<std::ptrdiff_t>(r * layout->padded_width), layout->width,
                        grey.begin() + static_cast<std::ptrdiff_t>(r * layout->width));
        return grey;
    });
}

std::vector<std::uint8_t> type6_g4_to_gray(const BitonalState& state, std::span<const std::uint8_t> data,
                                           std::int32_t width, std::int32_t height)
{
    return guarded_decode("Error: malloc for type6_output_image failed\n", [&] {
        return g4_to_gray("type6_g4_to_gray", data, width, height, state.type6_g4_polarity);
    });
}

std::vector<std::uint8_t> type8_g4_to_gray(const BitonalState& state, std::span<const std::uint8_t> data,
                                           std::int32_t width, std::int32_t height)
{
    return guarded_decode("Error: malloc for type8_output_image failed\n", [&] {
        return g4_to_gray("type8_g4_to_gray", data, width, height, state.type8_g4_polarity);
    });
}

// Reports use the type8_g4_to_gray name, the same as the grey decoder.
Group4Rows type8_g4_to_rows(const BitonalState& state, std::span<const std::uint8_t> data, std::int32_t width,
                            std::int32_t height)
{
    return guarded_decode("Error: malloc for type8_output_image failed\n", [&] {
        return g4_to_rows("type8_g4_to_gray", data, width, height, state.type8_g4_polarity);
    });
}

// Same mapping as type8_raw_to_gray, so callers drawing packed rows themselves pick the same
// colours.
std::uint8_t type8_raw_set_value(const BitonalState& state)
{
    return set_bit_value(state.type8_raw_decode_polarity);
}

std::int32_t gray_to_type8_raw(BitonalState& state, std::span<const std::uint8_t> grey, std::int32_t width,
                               std::int32_t height, std::vector<std::uint8_t>& io_bytes, std::int32_t& out_length)
{
    // Cleared before the guard so an invalid size, which returns 0 inside it, leaves io_bytes
    // empty and out_length 0.
    io_bytes.clear();
    out_length = 0;
    return guarded_encode(state, "Error: malloc for output_type8_bytes failed\n", io_bytes, out_length, [&] {
        const auto layout = encoder_layout(state, "gray_to_type8_raw", grey, width, height);
        if (!layout)
            return 0;
        // The packed vector is packed_bytes long, so out_length is row_bytes x height; width 10,
        // height 3 gives 6.
        io_bytes = pack(grey, *layout, state.type8_raw_encode_polarity);
        out_length = static_cast<std::int32_t>(io_bytes.size());
        state.last_length = out_length;
        return 1;
    });
}

std::int32_t gray_to_type8_g4(BitonalState& state, std::span<const std::uint8_t> grey, std::int32_t width,
                              std::int32_t height, std::vector<std::uint8_t>& io_bytes, std::int32_t& out_length)
{
    io_bytes.clear();
    out_length = 0;
    return guarded_encode(state, "Error: malloc for type8_uncompressed_bytes failed\n", io_bytes, out_length, [&] {
        const auto layout = encoder_layout(state, "gray_to_type8_g4", grey, width, height);
        if (!layout)
            return 0;
        // Packs with the Group 4 polarity, not the raw encode polarity. The coder treats a set bit
        // as black, so with polarity 1 grey above 128 becomes a clear, white bit.
        const auto packed = pack(grey, *layout, state.type8_g4_polarity);
        std::int32_t length = 0;
        g4_compress_mem(packed, width, height, io_bytes, length);
        // A zero length covers every failure of g4_compress_mem, which also clears its output.
        if (length <= 0) {
            report_text("gray_to_type8_g4: Type-8 ANSI/EIA-538-1988 facsimile compression algorithm (FAX Group 4 "
                        "standard) output_buffer failed.\n");
            io_bytes.clear();
            return 0;
        }
        out_length = length;
        state.last_length = length;
        return 1;
    });
}

void set_type8_polarities(std::int32_t type8_raw_decode, std::int32_t type8_raw_encode, std::int32_t spare,
                          std::int32_t type8_g4)
{
    init_bitonal_state();
    auto& state = bitonal_state();
    state.type8_raw_decode_polarity = type8_raw_decode;
    state.type8_raw_encode_polarity = type8_raw_encode;
    // Stored only; no conversion here reads the spare polarity.
    state.type8_spare_polarity = spare;
    state.type8_g4_polarity = type8_g4;
}

// The getters report the last encode on the shared instance only; decoders and encoders given
// their own state leave these values alone, and the getters skip initialisation.
std::int32_t get_bitonal_output_width() { return bitonal_state().last_width; }
std::int32_t get_bitonal_output_height() { return bitonal_state().last_height; }
std::int32_t get_bitonal_output_length() { return bitonal_state().last_length; }
// spare_counter is never written by any code in this file, so this returns its default of 0.
std::int32_t get_bitonal_output_info() { return bitonal_state().spare_counter; }

}  // namespace codec
