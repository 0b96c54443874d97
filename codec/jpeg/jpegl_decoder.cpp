/*
 * Decodes a lossless (SOF3) JPEG stream held in memory into 16-bit samples, one plane of width
 * times height per component, in frame order. decode walks the markers: SOF3 allocates the planes
 * through read_frame, DHT and DRI set the tables and restart interval that later scans use, and
 * each SOS hands the entropy-coded data to decode_scan. A scan reads past its data to the marker
 * that ends it, so `next` returns that marker before reading any more, the cursor already standing
 * after it. After the walk, every frame component must have had exactly one scan. is_jpegl_stream
 * tells the stream's kind without reporting, and jpegl_samples_to_8_bits scales samples down to
 * bytes.
 */
#include "codec/jpeg/jpegl_decoder.h"

#include "codec/byte_cursor.h"
#include "codec/diagnostics.h"
#include "codec/jpeg/jpegl.h"
#include "codec/markers/byte_stream.h"
#include "codec/markers/huffman.h"
#include "codec/size_limits.h"

#include <algorithm>
#include <array>
#include <optional>

namespace codec {

namespace {

// DRI, which sets the restart interval for the scans after it.
constexpr std::uint16_t kDriJpeg = 0xFFDD;
// The largest difference category a Huffman symbol may give; category 16 takes no extra bits.
constexpr int kMaxDifferenceCategory = 16;

// RST0 to RST7.
bool is_restart_marker(std::uint16_t marker) { return marker >= 0xFFD0 && marker <= 0xFFD7; }

// Frame headers of the other processes: baseline, extended, progressive, differential, arithmetic.
bool is_other_frame(std::uint16_t marker)
{
    return marker >= 0xFFC0 && marker <= 0xFFCF && marker != kSof3Jpeg && marker != kDhtJpeg && marker != 0xFFC8 &&
           marker != 0xFFCC;
}

// Reports `text` with the decoder's prefix and returns `code`, so callers can fail in one return
// statement.
std::int32_t fail(const char* text, std::int32_t code)
{
    report("ERROR : jpegl_decode_mem : %s\n", text);
    return code;
}

// A table read from DHT: its symbol values and the limits built from its code lengths.
struct DecodeTable {
    std::vector<std::uint8_t> values;
    HuffmanDecodeTable limits;
};

// Every table of a DHT segment; lossless streams use the DC class, NIST's own coder ids 16 to 19.
std::int32_t read_tables(std::array<std::optional<DecodeTable>, kMaxComponentsJpegl>& tables, ByteCursor& cursor)
{
    std::int32_t bytes_left = 0;
    bool first = true;
    do {
        std::uint8_t id = 0;
        std::array<std::uint8_t, 16> bits{};
        DecodeTable table;
        if (getc_huffman_table(id, bits, table.values, kMaxHuffmanCountsJpegl, cursor, first, bytes_left))
            return fail("bad Huffman table segment", -3);
        first = false;
        const int slot = id & 0x0F;
        if ((id >> 4) > 1 || slot >= kMaxComponentsJpegl)
            return fail("Huffman table id out of range", -3);
        if (!codes_fit_lengths(bits.data()))
            return fail("Huffman table has more codes than its lengths allow", -3);
        if (build_decode_table(table.limits, bits.data(), table.values.data(), kMaxHuffmanCountsJpegl))
            return fail("bad Huffman code lengths", -3);
        tables[static_cast<std::size_t>(slot)] = std::move(table);
    } while (bytes_left > 0);
    return 0;
}

// The length counts its own two bytes, so a length of 2 skips nothing. A length below 2 is refused
// with -4, as is one running past the data.
std::int32_t skip_segment(ByteCursor& cursor)
{
    std::uint16_t length = 0;
    if (getc_ushort(length, cursor) || length < 2 || !cursor.skip(length - 2u))
        return fail("segment runs past the end of the data", -4);
    return 0;
}

// Reads to the marker that ends the entropy-coded data of a scan or of a restart interval: the
// bits before it are padding.
std::int32_t next_marker(WsqBitReader& reader, std::uint16_t& out_marker)
{
    for (;;) {
        std::uint32_t bit = 0;
        if (reader.getc_nextbits_wsq(bit, out_marker, 1))
            return -1;
        if (out_marker != 0)
            return 0;
    }
}

// A frame being decoded: `decoded` marks each component a scan has covered, and restart_interval
// is copied from the latest DRI as each scan starts.
struct Frame {
    FrameHeaderJpegl header;
    std::int32_t restart_interval = 0;
    std::array<bool, kMaxComponentsJpegl> decoded{};
};

// One scan: the components it names, interleaved sample by sample.
std::int32_t decode_scan(JpeglDecoded& out, Frame& frame, const ScanHeader& scan,
                         const std::array<std::optional<DecodeTable>, kMaxComponentsJpegl>& tables,
                         ByteCursor& cursor, std::uint16_t& out_marker)
{
    const int predictor = scan.ss;
    const int point_transform = scan.ahl & 0x0F;
    if (predictor < 1 || predictor > 7)
        return fail("predictor is not 1 to 7", -6);
    // Ah, the high nibble of ahl, must be 0. Al must stay below the precision so that the initial
    // prediction below has a bit to shift.
    if ((scan.ahl >> 4) != 0 || point_transform >= frame.header.precision)
        return fail("bad point transform", -6);
    std::array<std::uint16_t*, kMaxComponentsJpegl> planes{};
    std::array<const DecodeTable*, kMaxComponentsJpegl> scan_tables{};
    const std::size_t plane_size = static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height);
    for (int i = 0; i < scan.components; ++i) {
        int index = -1;
        for (int c = 0; c < frame.header.components; ++c)
            if (frame.header.c[static_cast<std::size_t>(c)] == scan.cs[static_cast<std::size_t>(i)])
                index = c;
        if (index < 0 || frame.decoded[static_cast<std::size_t>(index)])
            return fail("scan names a component the frame lacks or a second time", -6);
        frame.decoded[static_cast<std::size_t>(index)] = true;
        // Masking the selector to 0..3 keeps the lookup inside the array; the test below then
        // refuses selectors of 4 and up, and empty slots.
        const auto& table = tables[scan.td[static_cast<std::size_t>(i)] & 0x03u];
        if (scan.td[static_cast<std::size_t>(i)] >= kMaxComponentsJpegl || !table)
            return fail("scan uses an undefined Huffman table", -6);
        scan_tables[static_cast<std::size_t>(i)] = &*table;
        planes[static_cast<std::size_t>(i)] = out.samples.data() + plane_size * static_cast<std::size_t>(index);
    }

    const std::int32_t width = out.width;
    // The first sample of the image and of each restart interval is predicted as half the coded
    // range: 8-bit precision with no point transform gives 128, and 12-bit with a transform of 2
    // gives 512.
    const int initial = 1 << (frame.header.precision - point_transform - 1);
    WsqBitReader reader(cursor);
    std::int64_t mcu = 0;
    std::int32_t restart_row = 0, restart_column = 0;  // where the current interval began
    for (std::int32_t row = 0; row < out.height; ++row) {
        for (std::int32_t column = 0; column < width; ++column, ++mcu) {
            // With no subsampling each pixel is one MCU, so mcu counts pixels. An interval of 100
            // in a 64-wide image restarts at mcu 100, which is row 1, column 36. That sample takes
            // the initial prediction, and the rest of row 1 predicts from the left.
            if (frame.restart_interval > 0 && mcu > 0 && mcu % frame.restart_interval == 0) {
                std::uint16_t marker = 0;
                if (next_marker(reader, marker) || !is_restart_marker(marker))
                    return fail("restart marker missing", -7);
                reader.resume_after_restart();
                restart_row = row;
                restart_column = column;
            }
            // The first line of the image and of each restart interval predicts from the left;
            // its first sample from the middle of the range.
            const bool first_line = row == restart_row;
            const bool first_sample = first_line && column == restart_column;
            const std::size_t at = static_cast<std::size_t>(row) * static_cast<std::size_t>(width) +
                                   static_cast<std::size_t>(column);
            for (int i = 0; i < scan.components; ++i) {
                std::uint16_t* plane = planes[static_cast<std::size_t>(i)];
                const DecodeTable& table = *scan_tables[static_cast<std::size_t>(i)];
                std::int32_t category = 0;
                std::uint16_t marker = 0;
                // A marker met inside the data means the scan ended before its last sample.
                if (decode_huffman_symbol(category, table.limits, table.values.data(), reader, marker) || marker)
                    return fail("entropy-coded data ends early", -8);
                if (category > kMaxDifferenceCategory)
                    return fail("difference category above 16", -8);
                std::int32_t difference = 0;
                // Category 16 takes no extra bits and always means 32768.
                if (category == 16) {
                    difference = 32768;
                } else if (category > 0) {
                    std::uint32_t bits = 0;
                    if (reader.getc_nextbits_wsq(bits, marker, category) || marker)
                        return fail("entropy-coded data ends early", -8);
                    difference = static_cast<std::int32_t>(bits);
                    // Values below half the range are negative: category 3 with bits 010 gives 2 -
                    // 7 = -5, while bits 110 give 6.
                    if (difference < (1 << (category - 1)))
                        difference -= (1 << category) - 1;
                }
                std::int32_t prediction = initial;
                if (!first_sample) {
                    const std::int32_t ra = column > 0 ? plane[at - 1] : 0;
                    const std::int32_t rb = row > 0 ? plane[at - static_cast<std::size_t>(width)] : 0;
                    const std::int32_t rc = row > 0 && column > 0 ? plane[at - static_cast<std::size_t>(width) - 1] : 0;
                    // Rows after the interval's first row predict column 0 from above. Other
                    // samples follow the scan's predictor, so predictor 4 with ra 100, rb 110 and
                    // rc 105 gives 105.
                    if (first_line)
                        prediction = ra;
                    else if (column == 0)
                        prediction = rb;
                    else
                        switch (predictor) {
                        case 1: prediction = ra; break;
                        case 2: prediction = rb; break;
                        case 3: prediction = rc; break;
                        case 4: prediction = ra + rb - rc; break;
                        case 5: prediction = ra + ((rb - rc) >> 1); break;
                        case 6: prediction = rb + ((ra - rc) >> 1); break;
                        default: prediction = (ra + rb) >> 1; break;
                        }
                }
                // The sum wraps modulo 65536, so a prediction of 40000 plus a difference of 32768
                // stores 7232.
                plane[at] = static_cast<std::uint16_t>((prediction + difference) & 0xFFFF);
            }
        }
    }
    // When no marker follows the data, the scan behaves as if EOI ended it. The left shift by the
    // point transform waits until after this call because predictions work on the coded,
    // shifted-down values; a transform of 2 turns 50 into 200.
    if (next_marker(reader, out_marker))
        out_marker = kEoiJpeg;  // data ends without a marker after the last sample
    // Point transform: the samples were coded shifted right.
    if (point_transform > 0)
        for (int i = 0; i < scan.components; ++i)
            for (std::size_t at = 0; at < plane_size; ++at)
                planes[static_cast<std::size_t>(i)][at] =
                    static_cast<std::uint16_t>(planes[static_cast<std::size_t>(i)][at] << point_transform);
    return 0;
}

// Checks a SOF3 header before allocating anything: precision 2 to 16, nonzero size, no subsampling
// and distinct component ids, each failure giving -5. On success the frame and `out` take the
// header's size, and the samples are zeroed, with the component planes one after another.
std::int32_t read_frame(Frame& frame, JpeglDecoded& out, ByteCursor& cursor)
{
    std::optional<FrameHeaderJpegl> header;
    if (getc_frame_header_jpegl(header, cursor))
        return fail("bad SOF3 frame header", -5);
    const FrameHeaderJpegl& h = *header;
    if (h.precision < 2 || h.precision > 16)
        return fail("precision is not 2 to 16 bits", -5);
    if (h.x == 0 || h.y == 0)
        return fail("picture without width or height", -5);
    for (int c = 0; c < h.components; ++c) {
        if (h.h[static_cast<std::size_t>(c)] != 1 || h.v[static_cast<std::size_t>(c)] != 1)
            return fail("subsampled components are not supported", -5);
        for (int d = 0; d < c; ++d)
            if (h.c[static_cast<std::size_t>(d)] == h.c[static_cast<std::size_t>(c)])
                return fail("two components with one id", -5);
    }
    // 1000 by 1000 with 3 components is 3,000,000 samples. That count is held against kMaxPixels,
    // and it then needs cursor.size() to be at least 375,000 bytes.
    const std::int64_t pixels = std::int64_t{h.x} * h.y;
    if (pixels * h.components > kMaxPixels)
        return fail("picture too large", -5);
    // Every sample takes at least one bit of coded data: a frame its data cannot hold is refused
    // before anything is allocated for it.
    if (pixels * h.components > 8 * static_cast<std::int64_t>(cursor.size()))
        return fail("frame larger than its data can code", -5);
    frame.header = h;
    out.width = h.x;
    out.height = h.y;
    out.components = h.components;
    out.precision = h.precision;
    out.samples.assign(static_cast<std::size_t>(pixels) * h.components, 0);
    return 0;
}

// Walks the stream from SOI, giving -2 when the first two bytes are not SOI. One frame, the four
// table slots and the current restart interval are kept across segments.
std::int32_t decode(JpeglDecoded& out, const std::uint8_t* data, std::int32_t length)
{
    ByteCursor cursor(data, length > 0 ? static_cast<std::size_t>(length) : 0);
    const auto soi = [](std::uint16_t& marker, ByteCursor& at) {
        return getc_ushort(marker, at) || marker != kSoiJpeg ? fail("no SOI marker", -2) : kNextSegment;
    };
    std::optional<Frame> frame;
    std::array<std::optional<DecodeTable>, kMaxComponentsJpegl> tables;
    std::int32_t restart_interval = 0;
    std::uint16_t after_scan = 0;  // the marker that ended the last scan's data, not yet handled
    bool have_marker = false;
    // If the data ends after the frame's first component has been decoded, the walk ends without
    // an error, so a stream without EOI can still decode.
    const auto next = [&](std::uint16_t& marker, ByteCursor& at) -> std::int32_t {
        if (have_marker) {
            marker = after_scan;
            have_marker = false;
        } else if (getc_ushort(marker, at)) {
            if (frame && frame->decoded[0])
                return kWalkDone;  // the data ends after the scans without EOI
            return fail("data ends before the picture", -4);
        }
        // Fill bytes (0xFF) may stand before any marker.
        std::uint8_t code = 0xFF;
        // Each further 0xFF byte is read and merged in, so FF FF FF C4 becomes 0xFFC4. If the
        // bytes end, 0xFFFF stays and is passed over as a standalone marker.
        while (marker == 0xFFFF && at.read_u8(code))
            marker = static_cast<std::uint16_t>(0xFF00 | code);
        return kNextSegment;
    };
    const auto segment = [&](std::uint16_t marker, ByteCursor& at) -> std::int32_t {
        if (marker == kEoiJpeg)
            return kWalkDone;
        if (marker < 0xFF00)
            return fail("no marker where one must be", -4);
        if (marker == kSof3Jpeg) {
            if (frame)
                return fail("second frame header", -5);
            frame.emplace();
            return read_frame(*frame, out, at);
        }
        if (is_other_frame(marker))
            return fail("not a lossless (SOF3) stream", -5);
        if (marker == kDhtJpeg)
            return read_tables(tables, at);
        // DRI's length must be 4. An interval of 0 turns restarts off for the scans after it.
        if (marker == kDriJpeg) {
            std::uint16_t segment_length = 0, interval = 0;
            if (getc_ushort(segment_length, at) || segment_length != 4 || getc_ushort(interval, at))
                return fail("bad DRI segment", -4);
            restart_interval = interval;
            return kNextSegment;
        }
        if (marker == kSosJpeg) {
            if (!frame)
                return fail("scan before the frame header", -6);
            std::optional<ScanHeader> scan;
            if (getc_scan_header(scan, at))
                return fail("bad scan header", -6);
            frame->restart_interval = restart_interval;
            if (auto status = decode_scan(out, *frame, *scan, tables, at, after_scan))
                return status;
            // The scan's ending marker has already been consumed, so the next call of `next`
            // returns it instead of reading.
            have_marker = true;
            return kNextSegment;
        }
        // Standalone markers, and fill at the end of the data.
        if (marker == 0xFF01 || is_restart_marker(marker) || marker == 0xFFFF)
            return kNextSegment;
        // Any other marker, such as COM, is taken to carry a length and is skipped.
        return skip_segment(at);
    };
    if (auto status = walk_marker_segments(cursor, soi, next, segment))
        return status;
    // A walk that ends with no SOF3 gives -5, and a component that no scan covered gives -6.
    if (!frame)
        return fail("no SOF3 frame header", -5);
    for (int c = 0; c < frame->header.components; ++c)
        if (!frame->decoded[static_cast<std::size_t>(c)])
            return fail("a component has no scan", -6);
    return 0;
}

}  // namespace

// Reports whether the first frame header, met before any SOS or EOI, is SOF3. Segments before it
// are skipped by their lengths. A missing SOI, a failed read or a bad length stops the walk with
// `lossless` false, and nothing is reported.
bool is_jpegl_stream(const std::uint8_t* data, std::int32_t length)
{
    ByteCursor cursor(data, length > 0 ? static_cast<std::size_t>(length) : 0);
    const auto soi = [](std::uint16_t& marker, ByteCursor& at) {
        return getc_ushort(marker, at) == 0 && marker == kSoiJpeg ? kNextSegment : kWalkDone;
    };
    const auto next = [](std::uint16_t& marker, ByteCursor& at) {
        return getc_ushort(marker, at) == 0 && marker >= 0xFF00 ? kNextSegment : kWalkDone;
    };
    bool lossless = false;
    const auto segment = [&lossless](std::uint16_t marker, ByteCursor& at) {
        // This is set on every segment, so it stays true only if the walk stopped at SOF3.
        lossless = marker == kSof3Jpeg;
        if (lossless || is_other_frame(marker) || marker == kSosJpeg || marker == kEoiJpeg)
            return kWalkDone;
        std::uint16_t segment_length = 0;
        if (getc_ushort(segment_length, at) || segment_length < 2 || !at.skip(segment_length - 2u))
            return kWalkDone;
        return kNextSegment;
    };
    walk_marker_segments(cursor, soi, next, segment);
    return lossless;
}

// Clears `out` before decoding and again on failure, so a caller never sees a partly decoded
// picture. Returns 0 or decode's negative code.
std::int32_t jpegl_decode_mem(JpeglDecoded& out, const std::uint8_t* data, std::int32_t length)
{
    out = {};
    const std::int32_t status = decode(out, data, length);
    if (status != 0)
        out = {};
    return status;
}

// Scales samples to 8 bits, first clamping each to the precision's top value. Above 8 bits it
// shifts right: at 12 bits, 4095 gives 255 and 2048 gives 128. Below 8 bits it scales to 0..255:
// at 2 bits, sample 2 gives 2 * 255 / 3 = 170.
std::vector<std::uint8_t> jpegl_samples_to_8_bits(const JpeglDecoded& image)
{
    std::vector<std::uint8_t> bytes(image.samples.size());
    const int precision = image.precision;
    const std::uint32_t top = (1u << precision) - 1u;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const std::uint32_t sample = std::min<std::uint32_t>(image.samples[i], top);
        bytes[i] = static_cast<std::uint8_t>(precision >= 8 ? sample >> (precision - 8) : sample * 255u / top);
    }
    return bytes;
}

}  // namespace codec
