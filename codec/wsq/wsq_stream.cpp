/*
 * Reads and writes the marker segments of a WSQ stream: markers, transform, quantization and
 * Huffman tables, frame and block headers, restart intervals and comments. It also finds the PPI,
 * adds or removes comments, and skips entropy-coded data. Table numbers are stored as a scale byte
 * and an integer, standing for integer / 10^scale; scale_number makes that pair for the writers
 * and scaled_value turns it back for the readers. Readers take a ByteCursor and return 0 or a
 * negative status. Writers append at `length` and stay within `capacity`. The quiet forms at the
 * end parse headers without reporting.
 */
#include "codec/wsq/wsq_stream.h"

#include "codec/diagnostics.h"
#include "codec/markers/byte_stream.h"
#include "codec/markers/comment_segments.h"
#include "codec/markers/huffman.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace codec {

// Symmetric analysis filters. The encoder writes only the centre tap and the right half of each,
// and readers mirror them back.
const float kWsqLowpassAnalysis[9] = {0.037828455507f,  -0.023849465020f, -0.110624404418f,
                                      0.377402855613f,  0.852698679009f,  0.377402855613f,
                                      -0.110624404418f, -0.023849465020f, 0.037828455507f};
const float kWsqHighpassAnalysis[7] = {0.064538882629f,  -0.040689417610f, -0.418092273222f, 0.788485616406f,
                                       -0.418092273222f, -0.040689417610f, 0.064538882629f};

// A function-local static holding the module-wide decoder state.
WsqDecoderState& wsq_decoder_state()
{
    static WsqDecoderState state;
    return state;
}

namespace {

// v / 10^scale, dividing in steps rounded to single precision.
float scaled_value(std::uint8_t scale, std::uint32_t value)
{
    // Dividing step by step in single precision keeps results identical across readers: scale 2
    // and 12345 give 1234.5, then 123.45.
    float result = static_cast<float>(value);
    for (int i = 0; i < scale; ++i)
        result = static_cast<float>(result / 10.0);
    return result;
}

// The scaled-number rule for writers. False for a value that is negative, not finite or not below
// the bound (a NaN would otherwise never reach the bound).
bool scale_number(float x, double bound, std::uint8_t& out_scale, std::uint32_t& out_value)
{
    // Zero is handled first because the scaling loop below would never reach the bound from 0.
    if (x == 0.0f) {
        out_scale = 0;
        out_value = 0;
        return true;
    }
    if (!std::isfinite(x) || x < 0.0f || static_cast<double>(x) >= bound)
        return false;
    float t = x;
    int count = 0;
    // Scales up by ten until the value reaches the bound, then takes one step back with rounding.
    // For 1.5 and bound 65535: 15, 150, 1500, 15000, 150000 is 5 steps, so scale 4 and value
    // 15000, which reads back as 1.5.
    while (static_cast<double>(t) < bound) {
        t = t * 10.0f;
        ++count;
    }
    // The scale is stored in one byte; values so small that they need more steps are refused.
    if (count - 1 > 255)
        return false;
    out_scale = static_cast<std::uint8_t>(count - 1);
    out_value = static_cast<std::uint32_t>(static_cast<double>(t) / 10.0 + 0.5);
    return true;
}

// Reads the segment length and hands out a cursor over the content, which must hold exactly
// `expected` bytes when expected >= 0.
std::int32_t segment_content(const char* function, ByteCursor& cursor, std::int64_t expected, ByteCursor& content)
{
    std::uint16_t segment_length = 0;
    if (auto status = getc_ushort(segment_length, cursor))
        return status;
    // The stored length counts its own two bytes, so a frame header of length 17 holds the
    // expected 15 content bytes. Anything below 2 or any other count is -100.
    if (segment_length < 2 || (expected >= 0 && segment_length - 2 != expected)) {
        report("ERROR : %s : segment length %u does not fit its content\n", function, segment_length);
        return -100;
    }
    // The content cursor covers only the segment, so content reads cannot run past it; a segment
    // longer than the data is -40.
    auto sub = cursor.sub(segment_length - 2u);
    if (!sub) {
        report("ERROR : getc_bytes : premature End Of Buffer\n");
        return -40;
    }
    content = *sub;
    return 0;
}

std::int32_t put_scaled16(float x, const char* function, const char* what, int index, std::int32_t code,
                          std::uint8_t* buffer, std::int32_t capacity, std::int32_t& length)
{
    std::uint8_t scale = 0;
    std::uint32_t value = 0;
    // The bound is 65535 because the value is written as 16 bits after the scale byte.
    if (!scale_number(x, 65535.0, scale, value)) {
        report("ERROR : %s : %s[%d] to high at %f\n", function, what, index, static_cast<double>(x));
        return code;
    }
    if (auto status = putc_byte(scale, buffer, capacity, length))
        return status;
    return putc_ushort(static_cast<std::uint16_t>(value), buffer, capacity, length);
}

std::int32_t read_scaled16(float& out, ByteCursor& cursor)
{
    std::uint8_t scale = 0;
    std::uint16_t value = 0;
    if (auto status = getc_byte(scale, cursor))
        return status;
    if (auto status = getc_ushort(value, cursor))
        return status;
    out = scaled_value(scale, value);
    return 0;
}

// Canonical code lengths may not hold more codes than 16 bits allow.
bool huffman_counts_fit(const std::uint8_t* counts)
{
    // Kraft check over 2^16 leaves: a code of length l uses 2^(16-l) of them. Two codes of length
    // 1 use all 65536; a third code of length 2 would need 16384 more and fails.
    std::uint32_t space = 1u << 16;
    std::uint32_t used = 0;
    for (int l = 1; l <= 16; ++l)
        used += std::uint32_t{counts[l - 1]} << (16 - l);
    return used <= space;
}

}  // namespace

// `marker_class` picks the set of markers accepted at this point in the stream. Each class has its
// own error code (-88 to -91), -92 is a marker outside the SOI..COM range, and -93 an unknown
// class.
std::int32_t getc_marker_wsq(std::uint16_t& out_marker, int marker_class, ByteCursor& cursor)
{
    std::uint16_t marker = 0;
    if (auto status = getc_ushort(marker, cursor))
        return status;
    switch (marker_class) {
    case kSoiWsq:
        if (marker != kSoiWsq) {
            report("ERROR : getc_marker_wsq : No SOI marker. {%04X}\n", marker);
            return -88;
        }
        break;
    case kTablesOrFrameWsq:
        if (marker != kDttWsq && marker != kDqtWsq && marker != kDhtWsq && marker != kSofWsq && marker != kComWsq &&
            marker != kDrtWsq) {
            report("ERROR : getc_marker_wsq : No SOF, Table, or comment markers.\n");
            return -89;
        }
        break;
    case kTablesOrBlockWsq:
        if (marker != kDttWsq && marker != kDqtWsq && marker != kDhtWsq && marker != kSobWsq && marker != kComWsq &&
            marker != kDrtWsq) {
            report("ERROR : getc_marker_wsq : No SOB, Table, or comment markers.{%04X}\n", marker);
            return -90;
        }
        break;
    case kAnyWsq:
        if (marker < 0xFF00) {
            report("ERROR : getc_marker_wsq : no marker found {%04X}\n", marker);
            return -91;
        }
        if (marker < kSoiWsq || marker > kComWsq) {
            report("ERROR : getc_marker_wsq : {%04X} not a valid marker\n", marker);
            return -92;
        }
        break;
    default:
        report("ERROR : getc_marker_wsq : Invalid marker -> {%4X}\n", marker);
        return -93;
    }
    out_marker = marker;
    return 0;
}

// Comment and restart-interval segments are read fully, so the cursor moves past them, but their
// contents are dropped.
std::int32_t getc_table_wsq(std::uint16_t marker, WsqTransformTable& transform, WsqQuantizationTable& quantization,
                            WsqHuffmanSlots& huffman, ByteCursor& cursor)
{
    switch (marker) {
    case kDttWsq: return getc_transform_table(transform, cursor);
    case kDqtWsq: return getc_quantization_table(quantization, cursor);
    case kDhtWsq: return getc_huffman_table_wsq(huffman, cursor);
    case kComWsq: {
        std::string dropped;
        return getc_comment(dropped, cursor);
    }
    case kDrtWsq: {
        std::uint16_t interval = 0;
        return getc_restart_interval(interval, cursor);
    }
    default:
        report("ERROR: getc_table_wsq : Invalid table defined -> {%u}\n", marker);
        return -93;
    }
}

std::int32_t getc_restart_interval(std::uint16_t& out_interval, ByteCursor& cursor)
{
    ByteCursor content;
    // A restart segment must hold exactly the 2-byte interval, so its length field is 4.
    if (auto status = segment_content("getc_restart_interval", cursor, 2, content))
        return status;
    return getc_ushort(out_interval, content);
}

bool is_restart_marker(std::uint16_t marker) { return marker >= kRst0Wsq && marker <= kRst7Wsq; }

// Scans from the cursor to the first 0xFF followed by a byte that is neither 0x00 nor a restart
// code. Returns whether such a marker was found and, in `out_bit_bytes`, the count of coded bytes,
// omitting the 0x00 after each stuffed 0xFF and both bytes of each restart marker. For AA FF 00 BB
// and then a marker, 4 bytes are scanned and 3 are coded bytes.
bool skip_coded_data(ByteCursor& cursor, std::size_t& out_bit_bytes)
{
    const std::span<const std::uint8_t> data = cursor.data();
    std::size_t at = cursor.position();
    std::size_t no_bits = 0;
    bool marker = false;
    while (at < data.size()) {
        const void* found = std::memchr(data.data() + at, 0xFF, data.size() - at);
        // No 0xFF at all, or a 0xFF as the very last byte, means the data runs to the end with no
        // marker; the result is false.
        if (!found || static_cast<const std::uint8_t*>(found) + 1 >= data.data() + data.size()) {
            at = data.size();
            break;
        }
        at = static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - data.data());
        const std::uint8_t next = data[at + 1];
        if (next != 0x00 && !is_restart_marker(static_cast<std::uint16_t>(0xFF00 | next))) {
            marker = true;
            break;
        }
        no_bits += next == 0x00 ? 1 : 2;
        at += 2;
    }
    out_bit_bytes = at - cursor.position() - no_bits;
    // The cursor stops on the marker's 0xFF, so the next marker read starts there.
    cursor.seek(at);
    return marker;
}

// The record count per filter is (length + 1) / 2, each record being a sign byte, a scale byte and
// a 32-bit magnitude. For the 9/7 pair that is 5 + 4 records, and the segment length is 4 + 6 * 9
// = 58.
std::int32_t getc_transform_table(WsqTransformTable& transform, ByteCursor& cursor)
{
    std::uint16_t segment_length = 0;
    std::uint8_t sizes[2] = {0, 0};
    const std::size_t start = cursor.position();
    if (auto status = getc_ushort(segment_length, cursor))
        return status;
    if (auto status = getc_bytes(sizes, 2, cursor))
        return status;
    const int l0 = sizes[0];  // analysis lowpass length: gives the synthesis highpass
    const int l1 = sizes[1];  // analysis highpass length: gives the synthesis lowpass
    if (l0 == 0 || l1 == 0) {
        report("ERROR : getc_transform_table : empty filter (%d, %d)\n", l0, l1);
        return -104;
    }
    const int n = (l0 + 1) / 2;
    const int m = (l1 + 1) / 2;
    if (segment_length != 4 + 6 * (n + m)) {
        report("ERROR : getc_transform_table : segment length %u does not fit filters %d and %d\n",
                     segment_length, l0, l1);
        // On a length mismatch the cursor is put back at the segment start.
        cursor.seek(start);
        return -100;
    }
    std::vector<float> a(static_cast<std::size_t>(n)), b(static_cast<std::size_t>(m));
    auto read_records = [&cursor](std::vector<float>& out) -> std::int32_t {
        for (auto& value : out) {
            std::uint8_t sign = 0, scale = 0;
            std::uint32_t magnitude = 0;
            if (auto status = getc_byte(sign, cursor))
                return status;
            if (auto status = getc_byte(scale, cursor))
                return status;
            if (auto status = getc_uint(magnitude, cursor))
                return status;
            value = scaled_value(scale, magnitude);
            if (sign)
                value = -value;
        }
        return 0;
    };
    // Cleared before the records are read, so a short segment leaves both filters undefined rather
    // than stale.
    transform.lofilt.clear();
    transform.hifilt.clear();
    transform.lodef = transform.hidef = false;
    if (auto status = read_records(a))
        return status;
    if (auto status = read_records(b))
        return status;
    // Alternating signs turn one analysis filter into the other synthesis filter. For an odd
    // length such as 9 (n = 5, c = 4), tap c+i gets (-1)^i a[i] and is mirrored to c-i. For an
    // even length the centre falls between c and c+1 and the mirror flips sign.
    auto sign = [](int i) { return (i % 2 == 0) ? 1.0f : -1.0f; };
    std::vector<float> high(static_cast<std::size_t>(l0)), low(static_cast<std::size_t>(l1));
    const int c = n - 1;
    for (int i = 0; i < n; ++i) {
        if (l0 % 2) {
            high[c + i] = sign(i) * a[i];
            if (i >= 1)
                high[c - i] = high[c + i];
        } else {
            high[c + 1 + i] = sign(i) * a[i];
            high[c - i] = -high[c + 1 + i];
        }
    }
    const int d = m - 1;
    // The lowpass taps are rebuilt the same way from the highpass records. For 7 taps, m = 4 and d
    // = 3. For an even length the signs start from -1 and the mirror keeps the sign.
    for (int i = 0; i < m; ++i) {
        if (l1 % 2) {
            low[d + i] = sign(i) * b[i];
            if (i >= 1)
                low[d - i] = low[d + i];
        } else {
            low[d + 1 + i] = sign(i + 1) * b[i];
            low[d - i] = low[d + 1 + i];
        }
    }
    transform.lofilt = std::move(low);
    transform.hifilt = std::move(high);
    transform.lodef = transform.hidef = true;
    return 0;
}

std::int32_t putc_transform_table(const float* lofilt, std::int32_t lowpass_length, const float* hifilt,
                                  std::int32_t highpass_length, std::uint8_t* buffer, std::int32_t capacity,
                                  std::int32_t& length)
{
    if (auto status = putc_ushort(kDttWsq, buffer, capacity, length))
        return status;
    // 58 for the encoder's 9/7 pair; other pairs get the length their records take, which readers check.
    const std::int32_t records = (lowpass_length - (lowpass_length >> 1)) + (highpass_length - (highpass_length >> 1));
    if (auto status = putc_ushort(static_cast<std::uint16_t>(4 + 6 * records), buffer, capacity, length))
        return status;
    if (auto status = putc_byte(static_cast<std::uint8_t>(lowpass_length), buffer, capacity, length))
        return status;
    if (auto status = putc_byte(static_cast<std::uint8_t>(highpass_length), buffer, capacity, length))
        return status;
    auto put_filter = [&](const float* taps, std::int32_t count, const char* format, std::int32_t code) -> std::int32_t {
        // Writes from index count/2 to the end: the centre tap and the right half. For 9 taps that
        // is indices 4 to 8.
        for (std::int32_t i = count >> 1; i < count; ++i) {
            const float tap = taps[i];
            std::uint8_t scale = 0;
            std::uint32_t magnitude = 0;
            // The magnitude is written as 32 bits, hence the bound 2^32 - 1; the sign goes in its
            // own byte.
            if (!scale_number(std::fabs(tap), 4294967295.0, scale, magnitude)) {
                report(format, i, static_cast<double>(tap));
                return code;
            }
            if (auto status = putc_byte(tap < 0.0f ? 1 : 0, buffer, capacity, length))
                return status;
            if (auto status = putc_byte(scale, buffer, capacity, length))
                return status;
            if (auto status = putc_uint(magnitude, buffer, capacity, length))
                return status;
        }
        return 0;
    };
    if (auto status = put_filter(lofilt, lowpass_length, "ERROR: putc_transform_table : lofilt[%d] to high at %f\n", -82))
        return status;
    return put_filter(hifilt, highpass_length, "ERROR: putc_transform_table : hifilt[%d] to high at %f\n", -83);
}

std::int32_t getc_quantization_table(WsqQuantizationTable& quantization, ByteCursor& cursor)
{
    ByteCursor content;
    // 387 content bytes: 3 for the bin centre, then 3 for q and 3 for z per subband.
    if (auto status = segment_content("getc_quantization_table", cursor, 387, content))
        return status;
    // Filled in a local and copied only when complete, so a failed read leaves the previous table
    // in place.
    WsqQuantizationTable table;
    if (auto status = read_scaled16(table.bin_center, content))
        return status;
    for (int k = 0; k < kNumSubbands; ++k) {
        if (auto status = read_scaled16(table.q[k], content))
            return status;
        if (auto status = read_scaled16(table.z[k], content))
            return status;
    }
    table.defined = true;
    quantization = table;
    return 0;
}

std::int32_t putc_quantization_table(const WsqQuantizationParams& params, std::uint8_t* buffer,
                                     std::int32_t capacity, std::int32_t& length)
{
    if (auto status = putc_ushort(kDqtWsq, buffer, capacity, length))
        return status;
    // 389 is the 387 content bytes plus the length field itself.
    if (auto status = putc_ushort(389, buffer, capacity, length))
        return status;
    // Bin centre written as scale 2, value 44, which reads back as 0.44.
    if (auto status = putc_byte(2, buffer, capacity, length))
        return status;
    if (auto status = putc_ushort(44, buffer, capacity, length))
        return status;
    for (int k = 0; k < kNumSubbands; ++k) {
        // Subbands beyond the coded ones, or with a zero bin width, get six zero bytes: q and z
        // both zero.
        if (k < kCodedSubbands && params.q[k] != 0.0f) {
            if (auto status = put_scaled16(params.q[k], "putc_quantization_table", "Q", k, -86, buffer, capacity, length))
                return status;
            if (auto status = put_scaled16(params.z[k], "putc_quantization_table", "Z", k, -87, buffer, capacity, length))
                return status;
        } else {
            const std::uint8_t zeros[6] = {0, 0, 0, 0, 0, 0};
            if (auto status = putc_bytes(zeros, 6, buffer, capacity, length))
                return status;
        }
    }
    return 0;
}

std::int32_t getc_huffman_table_wsq(WsqHuffmanSlots& huffman, ByteCursor& cursor)
{
    std::uint16_t segment_length = 0;
    // The length is read from a copy, so the cursor itself is not moved; the length is then only
    // checked against the remaining data before the tables are parsed.
    ByteCursor peek = cursor;
    if (auto status = getc_ushort(segment_length, peek))
        return status;
    if (segment_length < 2 || segment_length - 2u > peek.remaining()) {
        report("ERROR : getc_huffman_table_wsq : segment length %u past the data\n", segment_length);
        return segment_length < 2 ? -100 : -40;
    }
    std::int32_t bytes_left = 0;
    bool first = true;
    bool seen[kMaxHuffmanSlots] = {};
    // One DHT segment may hold several tables; getc_huffman_table counts `bytes_left` down and the
    // loop runs until it reaches zero.
    do {
        std::uint8_t id = 0;
        std::array<std::uint8_t, 16> counts{};
        std::vector<std::uint8_t> values;
        if (auto status = getc_huffman_table(id, counts, values, kMaxHuffmanCounts, cursor, first, bytes_left))
            return status;
        first = false;
        // The id indexes the slot array, so it must be below kMaxHuffmanSlots.
        if (id >= kMaxHuffmanSlots) {
            report("ERROR : getc_huffman_table_wsq : huffman table id %d not in range 0 - 7\n", id);
            return -101;
        }
        if (!huffman_counts_fit(counts.data())) {
            report("ERROR : getc_huffman_table_wsq : table %d has more codes than its lengths allow\n",
                         id);
            return -102;
        }
        // A duplicate id returns -2 after the tables before it in this segment are already stored.
        if (seen[id])
            return -2;  // one id twice in one segment
        seen[id] = true;
        auto& slot = huffman[id];
        slot.counts = counts;
        std::memcpy(slot.values.data(), values.data(), slot.values.size());
        slot.defined = true;
    } while (bytes_left != 0);
    return 0;
}

std::int32_t getc_frame_header_wsq(WsqFrameHeader& out_header, ByteCursor& cursor)
{
    ByteCursor content;
    if (auto status = segment_content("getc_frame_header_wsq", cursor, 15, content))
        return status;
    WsqFrameHeader header;
    std::uint8_t raw[15];
    // Content layout: black, white, height and width as 16-bit big-endian values (height first),
    // m_shift and r_scale each as a scale byte and a 16-bit value, the encoder byte, then a 16-bit
    // software number.
    if (auto status = getc_bytes(raw, 15, content))
        return status;
    header.black = raw[0];
    header.white = raw[1];
    header.height = static_cast<std::uint16_t>((raw[2] << 8) | raw[3]);
    header.width = static_cast<std::uint16_t>((raw[4] << 8) | raw[5]);
    header.m_shift = scaled_value(raw[6], static_cast<std::uint32_t>((raw[7] << 8) | raw[8]));
    header.r_scale = scaled_value(raw[9], static_cast<std::uint32_t>((raw[10] << 8) | raw[11]));
    header.encoder = raw[12];
    header.software = static_cast<std::uint16_t>((raw[13] << 8) | raw[14]);
    // A zero side is refused here with -103 before any decoder sizes buffers from it.
    if (header.width == 0 || header.height == 0) {
        report("ERROR : getc_frame_header_wsq : frame of %d x %d pixels\n", header.width, header.height);
        return -103;
    }
    out_header = header;
    return 0;
}

std::int32_t putc_frame_header_wsq(std::int32_t width, std::int32_t height, float m_shift, float r_scale,
                                   std::uint8_t* buffer, std::int32_t capacity, std::int32_t& length)
{
    // A value that is not positive or cannot be scaled below 65535 is written as scale 0, value 0,
    // which reads back as 0.
    auto scaled = [](float x, std::uint8_t& scale, std::uint16_t& value) {
        std::uint32_t wide = 0;
        scale = 0;
        if (!(x > 0.0f) || !scale_number(x, 65535.0, scale, wide))
            wide = 0, scale = 0;
        value = static_cast<std::uint16_t>(wide);
    };
    std::uint8_t shift_scale = 0, r_scale_scale = 0;
    std::uint16_t shift_value = 0, r_scale_value = 0;
    scaled(m_shift, shift_scale, shift_value);
    scaled(r_scale, r_scale_scale, r_scale_value);
    // Marker 0xFFA2 and length 17 (the 15 content bytes plus the length field); black is 0 and
    // white 255.
    const std::uint8_t raw[19] = {0xFF, 0xA2, 0, 17, 0, 255,
                                  static_cast<std::uint8_t>(height >> 8), static_cast<std::uint8_t>(height),
                                  static_cast<std::uint8_t>(width >> 8), static_cast<std::uint8_t>(width),
                                  shift_scale, static_cast<std::uint8_t>(shift_value >> 8),
                                  static_cast<std::uint8_t>(shift_value), r_scale_scale,
                                  static_cast<std::uint8_t>(r_scale_value >> 8), static_cast<std::uint8_t>(r_scale_value),
                                  kWsqEncoderNumber, static_cast<std::uint8_t>(kWsqSoftwareNumber >> 8),
                                  static_cast<std::uint8_t>(kWsqSoftwareNumber)};
    return putc_bytes(raw, 19, buffer, capacity, length);
}

std::int32_t getc_block_header(std::uint8_t& out_table_id, ByteCursor& cursor)
{
    ByteCursor content;
    if (auto status = segment_content("getc_block_header", cursor, 1, content))
        return status;
    return getc_byte(out_table_id, content);
}

std::int32_t putc_block_header(std::uint8_t table_id, std::uint8_t* buffer, std::int32_t capacity,
                               std::int32_t& length)
{
    // Marker 0xFFA3, length 3, and the table id as the only content byte.
    const std::uint8_t raw[5] = {0xFF, 0xA3, 0, 3, table_id};
    return putc_bytes(raw, 5, buffer, capacity, length);
}

std::int32_t putc_nistcom_wsq(const char* comment, std::int32_t width, std::int32_t height, std::int32_t depth,
                              std::int32_t ppi, std::int32_t lossy, float bitrate, std::uint8_t* buffer,
                              std::int32_t capacity, std::int32_t& length)
{
    // The caller's text and the NISTCOM fields built from the image's size, depth, ppi, lossy flag
    // and bit rate go into comment segments.
    return putc_nistcom_segments(
        kComWsq, comment,
        [&](FetList& list) { return combine_wsq_nistcom(list, width, height, depth, ppi, lossy, bitrate); }, buffer,
        capacity, length);
}

std::int32_t getc_nistcom_wsq(FetList& out_list, const std::uint8_t* data, std::int32_t length)
{
    ByteCursor cursor(data, length > 0 ? static_cast<std::size_t>(length) : 0);
    out_list.reset();
    // Every marker is accepted; nistcom_segment collects the NISTCOM comment and stops the walk at
    // the first block or at EOI.
    return walk_wsq_segments(cursor, wsq_markers(kAnyWsq), [&out_list](std::uint16_t marker, ByteCursor& at) {
        return nistcom_segment(out_list, marker, at, kComWsq, kSobWsq, kEoiWsq);
    });
}

std::int32_t getc_ppi_wsq(std::int32_t& out_ppi, const std::uint8_t* data, std::int32_t length)
{
    FetList list;
    out_ppi = -1;
    // A comment never decides whether an image decodes: anything unreadable here is "unknown".
    if (getc_nistcom_wsq(list, data, length) != 0 || !list)
        return 0;
    std::optional<std::string> value;
    if (lookupfet(value, "PPI", *list) != 1 || !value)
        return 0;
    const char* text = value->c_str();
    // Skips leading space and \t to \r, takes an optional sign, then digits up to the first other
    // character: "+300dpi" gives 300, an empty value 0.
    while (*text == ' ' || (*text >= '\t' && *text <= '\r'))
        ++text;
    bool negative = false;
    if (*text == '+' || *text == '-')
        negative = *text++ == '-';
    long long ppi = 0;
    // Stops once the value reaches 2^31 - 1, so at most one digit past the limit is taken and the
    // long long cannot overflow. "99999999999" stops after ten digits and is clamped to
    // 2147483647.
    while (*text >= '0' && *text <= '9' && ppi < 0x7FFFFFFF)
        ppi = ppi * 10 + (*text++ - '0');
    if (ppi > 0x7FFFFFFF)
        ppi = 0x7FFFFFFF;
    out_ppi = static_cast<std::int32_t>(negative ? -ppi : ppi);
    return 0;
}

std::int32_t add_comment_wsq(std::vector<std::uint8_t>& out_data, std::int32_t& out_length,
                             const std::uint8_t* data, std::int32_t length, const char* comment)
{
    const auto find_place = [&](std::size_t& out_at) {
        ByteCursor cursor(data, length > 0 ? static_cast<std::size_t>(length) : 0);
        // The insertion point starts at offset 2, just past SOI; leading_comment_segment may move
        // it during the walk.
        out_at = 2;
        return walk_wsq_segments(cursor, wsq_markers(kAnyWsq), [&](std::uint16_t marker, ByteCursor& at) {
            return leading_comment_segment(out_at, marker, at, kComWsq);
        });
    };
    return add_comment_segment(out_data, out_length, data, length, kComWsq, comment, "add_comment_wsq", find_place);
}

std::int32_t delete_comments_wsq(std::vector<std::uint8_t>& out_data, std::int32_t& out_length,
                                 const std::uint8_t* data, std::int32_t length)
{
    if (length < 0)
        return -2;
    // Removing segments can only shrink the stream, so a buffer of the input's size bounds every
    // write.
    std::vector<std::uint8_t> out(static_cast<std::size_t>(length));
    std::int32_t written = 0;
    ByteCursor cursor(data, static_cast<std::size_t>(length));
    // Every segment but the comments copied as it stands, from its marker on.
    const auto copy = [&](std::uint16_t marker, ByteCursor& at) -> std::int32_t {
        // The walk consumed SOI before its first callback, so SOI is written once, on the first
        // call.
        if (written == 0)  // the SOI marker that the walk read
            putc_ushort(kSoiWsq, out.data(), length, written);
        // Two bytes back is the marker just read, so each copied segment includes its marker.
        const std::size_t start = at.position() - 2;
        if (marker == kEoiWsq) {
            putc_ushort(marker, out.data(), length, written);
            return kWalkDone;
        }
        if (marker == kComWsq)
            return getc_skip_marker_segment(marker, at);
        if (marker == kSoiWsq) {
            report("ERROR : delete_comments_wsq : second SOI marker\n");
            return -3;
        }
        std::uint16_t segment_length = 0;
        if (auto status = getc_ushort(segment_length, at))
            return status;
        if (segment_length < 2 || !at.skip(segment_length - 2u)) {
            report("ERROR : delete_comments_wsq : segment past the end of the data\n");
            return -40;
        }
        std::size_t bit_bytes = 0;
        // A block header is followed by its coded data; both are copied together up to the next
        // marker. Data that ends with no marker returns -39.
        if (marker == kSobWsq && !skip_coded_data(at, bit_bytes)) {
            report("ERROR : delete_comments_wsq : coded data runs to the end\n");
            return -39;
        }
        return putc_bytes(data + start, static_cast<std::int32_t>(at.position() - start), out.data(), length,
                          written);
    };
    if (auto status = walk_wsq_segments(cursor, wsq_markers(kAnyWsq), copy))
        return status;
    // Shrunk to the bytes written, then swapped into the output, so a failure leaves `out_data`
    // untouched.
    out.resize(static_cast<std::size_t>(written));
    out_data.swap(out);
    out_length = written;
    return 0;
}

std::int32_t wsq_header_size_estimate(std::int32_t base, const std::int32_t* counts1, const std::int32_t* counts2)
{
    std::int32_t total = base + 58 + 389 + 17 + 4 * 3 + 16 + 3 + 16 + 20;
    for (int i = 1; i < 16; ++i)
        total += counts1[i] + counts2[i];
    return total;
}

// Accepts only table, comment and SOF markers, with the same codes as the reporting form (-40
// short, -89 other) but no report.
std::int32_t getc_marker_wsq_quiet(std::uint16_t& out_marker, ByteCursor& cursor)
{
    std::uint16_t marker = 0;
    if (!cursor.read_be16(marker))
        return -40;
    if (marker != kDttWsq && marker != kDqtWsq && marker != kDhtWsq && marker != kSofWsq && marker != kComWsq &&
        marker != kDrtWsq)
        return -89;
    out_marker = marker;
    return 0;
}

std::int32_t getc_table_wsq_quiet(std::uint16_t marker, ByteCursor& cursor)
{
    std::uint16_t segment_length = 0;
    switch (marker) {
    // Skipped by their length alone, without checking their contents.
    case kDttWsq:
    case kComWsq:
    case kDrtWsq:
        if (!cursor.read_be16(segment_length))
            return -40;
        if (segment_length < 2)
            return -100;
        if (!cursor.skip(segment_length - 2u))
            return -40;
        return 0;
    case kDqtWsq: {
        if (!cursor.read_be16(segment_length))
            return -40;
        // A DQT is skipped only at its one valid length, 389.
        if (segment_length != 389)
            return -100;
        return cursor.skip(387) ? 0 : -40;
    }
    case kDhtWsq: {
        // A DHT is fully parsed into throwaway slots, so its id, duplicate and code-count checks
        // still apply during a probe.
        WsqHuffmanSlots scratch;
        return getc_huffman_table_wsq(scratch, cursor);
    }
    default:
        report("ERROR: getc_table_wsq : Invalid table defined -> {%u}\n", marker);
        return -93;
    }
}

}  // namespace codec
