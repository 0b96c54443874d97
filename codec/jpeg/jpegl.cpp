/*
 * Reads, builds and writes the header segments of a lossless JPEG stream, and builds its Huffman
 * tables. Each segment kind has a setup_ function that fills an optional from an image
 * description, a getc_ function that reads the segment from a ByteCursor standing just after its
 * marker, and a putc_ function that writes marker and body through putc_bytes. The segment
 * functions fill their optional output only when they return 0. The whole-stream functions drive
 * walk_jpegl_segments with a marker reader and a callback for each segment: jpegl_read_frame stops
 * at the SOF3 header, getc_nistcom_jpegl collects NIST_COM fields, and add_comment_jpegl finds
 * where a new COM segment goes. Huffman tables live in four optional slots, indexed by table id
 * minus 16.
 */
#include "codec/jpeg/jpegl.h"

#include "codec/diagnostics.h"
#include "codec/markers/byte_stream.h"
#include "codec/markers/comment_segments.h"
#include "codec/markers/huffman.h"

#include <cstring>
#include <utility>

namespace codec {

namespace {

// True for a DHT or COM marker, which may come before the frame or the scan, or for `other`, the
// segment the caller is waiting for.
bool is_table_or(std::uint16_t marker, std::uint16_t other)
{
    return marker == kDhtJpeg || marker == kComJpeg || marker == other;
}

}  // namespace

// Reads the next two bytes as a marker and checks them against marker_class. SOI and APP0 must
// match exactly, the two table classes take DHT, COM or their own SOF3 or SOS, and kAnyJpegl takes
// any value from 0xFF00 up. A read failure returns getc_ushort's status, a mismatch returns -2 to
// -6 by class, and out_marker changes only on success.
std::int32_t getc_marker_jpegl(std::uint16_t& out_marker, int marker_class, ByteCursor& cursor)
{
    std::uint16_t marker = 0;
    if (auto status = getc_ushort(marker, cursor))
        return status;
    switch (marker_class) {
    case kSoiJpeg:
        if (marker != kSoiJpeg) {
            report("ERROR : getc_marker_jpegl : No SOI marker. {%d}\n", marker);
            return -2;
        }
        break;
    case kApp0Jpeg:
        if (marker != kApp0Jpeg) {
            report("ERROR : getc_marker_jpegl : No APP0 (JFIF) marker. {%d}\n", marker);
            return -3;
        }
        break;
    case kTablesOrFrameJpegl:
        if (!is_table_or(marker, kSof3Jpeg)) {
            report("ERROR : getc_marker_jpegl : No DHT, COM, or SOF3 markers.\n");
            return -4;
        }
        break;
    case kTablesOrScanJpegl:
        if (!is_table_or(marker, kSosJpeg)) {
            report("ERROR : getc_marker_jpegl : No DHT, COM, or SOS markers.\n");
            return -5;
        }
        break;
    case kAnyJpegl:
        if (marker < 0xFF00) {
            report("ERROR : getc_marker_jpegl : no marker found {%04X}\n", marker);
            return -6;
        }
        break;
    // A class not listed above fails even when the marker itself would be acceptable.
    default:
        report("ERROR : getc_marker_jpegl : Invalid marker -> {%4X}\n", marker);
        return -6;
    }
    out_marker = marker;
    return 0;
}

// Builds the JFIF header this code writes: version 1.02 (0x0102) and no thumbnail. A density of -1
// on either axis sets both densities and the units to 0. Other values are cut to 16 bits, so 70000
// would become 4464. Always returns 0.
std::int32_t setup_jfif_header(std::optional<JfifHeader>& out, std::uint8_t units, std::int32_t x_density,
                               std::int32_t y_density)
{
    JfifHeader header;
    // Copying five bytes takes the terminator as well, and getc_jfif_header and putc_jfif_header
    // compare it too.
    std::memcpy(header.identifier.data(), "JFIF", 5);
    header.version = 0x0102;
    if (x_density == -1 || y_density == -1) {
        header.units = 0;
        header.x_density = header.y_density = 0;
    } else {
        header.units = units;
        header.x_density = static_cast<std::uint16_t>(x_density);
        header.y_density = static_cast<std::uint16_t>(y_density);
    }
    out = header;
    return 0;
}

// Reads the APP0 body from its length on. The length is consumed, and the fields after it are read
// by their fixed layout. Each field that runs out of data has its own code, -3 to -11. A header
// announcing a thumbnail is refused with -12, since no thumbnail bytes are read.
std::int32_t getc_jfif_header(std::optional<JfifHeader>& out, ByteCursor& cursor)
{
    JfifHeader header;
    std::uint16_t segment_length = 0;
    if (getc_ushort(segment_length, cursor))
        return -3;
    if (getc_bytes(reinterpret_cast<std::uint8_t*>(header.identifier.data()), 5, cursor))
        return -4;
    if (std::memcmp(header.identifier.data(), "JFIF", 5) != 0) {
        report("ERROR : getc_jfif_header : Not a JFIF Header\n");
        return -5;
    }
    if (getc_ushort(header.version, cursor))
        return -6;
    if (getc_byte(header.units, cursor))
        return -7;
    if (getc_ushort(header.x_density, cursor))
        return -8;
    if (getc_ushort(header.y_density, cursor))
        return -9;
    if (getc_byte(header.thumbnail_width, cursor))
        return -10;
    if (getc_byte(header.thumbnail_height, cursor))
        return -11;
    if (header.thumbnail_width || header.thumbnail_height) {
        report("ERROR : getc_jfif_header : Can't handle thumbnails\n");
        return -12;
    }
    out = header;
    return 0;
}

// Writes the 18 bytes of an APP0 segment: the marker, then a length of 16 (2 for the length
// itself, 5 identifier, 2 version, 1 units, 4 densities, 2 thumbnail sizes), then the fields high
// byte first. A wrong identifier or a thumbnail is refused before anything is written.
std::int32_t putc_jfif_header(const JfifHeader& header, std::uint8_t* buffer, std::int32_t capacity,
                              std::int32_t& length)
{
    if (std::memcmp(header.identifier.data(), "JFIF", 5) != 0) {
        report("ERROR : putc_jfif_header : Not a JFIF Header\n");
        return -2;
    }
    if (header.thumbnail_width || header.thumbnail_height) {
        report("ERROR : putc_jfif_header : Can't handle thumbnails\n");
        return -3;
    }
    const std::uint8_t raw[18] = {0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0,
                                  static_cast<std::uint8_t>(header.version >> 8), static_cast<std::uint8_t>(header.version),
                                  header.units, static_cast<std::uint8_t>(header.x_density >> 8),
                                  static_cast<std::uint8_t>(header.x_density), static_cast<std::uint8_t>(header.y_density >> 8),
                                  static_cast<std::uint8_t>(header.y_density), 0, 0};
    return putc_bytes(raw, 18, buffer, capacity, length);
}

// Handles one segment that comes before the frame or the scan. DHT fills a slot of `tables`, COM
// is read and its text dropped, and any other marker gives -2.
std::int32_t getc_table_jpegl(std::uint16_t marker, JpeglHuffmanTables& tables, ByteCursor& cursor)
{
    if (marker == kDhtJpeg)
        return getc_huffman_table_jpegl(tables, cursor);
    if (marker == kComJpeg) {
        std::string dropped;
        return getc_comment(dropped, cursor);
    }
    report("ERROR: getc_table_jpegl : Invalid table defined -> {%u}\n", marker);
    return -2;
}

// Builds a SOF3 header for 1 to 4 components; other counts return -3. The length counts 8 fixed
// bytes plus 3 per component, so 3 components give 17. Component ids run 0 to n-1, every
// quantization selector is 0, and width, height and depth are cut to the header's field widths.
std::int32_t setup_frame_header_jpegl(std::optional<FrameHeaderJpegl>& out, const ImageDescriptionJpegl& image)
{
    if (image.components < 1 || image.components > kMaxComponentsJpegl)
        return -3;
    FrameHeaderJpegl header;
    header.components = static_cast<std::uint8_t>(image.components);
    header.lf = static_cast<std::uint16_t>(8 + 3 * image.components);
    header.precision = static_cast<std::uint8_t>(image.depth);
    header.x = static_cast<std::uint16_t>(image.width);
    header.y = static_cast<std::uint16_t>(image.height);
    for (int i = 0; i < image.components; ++i) {
        header.c[i] = static_cast<std::uint8_t>(i);
        header.h[i] = static_cast<std::uint8_t>(image.h[i]);
        header.v[i] = static_cast<std::uint8_t>(image.v[i]);
        header.tq[i] = 0;
    }
    out = header;
    return 0;
}

// Reads the SOF3 body in stream order, height before width. The stated length must equal 8 + 3 per
// component, which also keeps the component loop within the four array entries.
std::int32_t getc_frame_header_jpegl(std::optional<FrameHeaderJpegl>& out, ByteCursor& cursor)
{
    FrameHeaderJpegl header;
    if (auto status = getc_ushort(header.lf, cursor))
        return status;
    if (auto status = getc_byte(header.precision, cursor))
        return status;
    if (auto status = getc_ushort(header.y, cursor))
        return status;
    if (auto status = getc_ushort(header.x, cursor))
        return status;
    if (auto status = getc_byte(header.components, cursor))
        return status;
    if (header.components < 1 || header.components > kMaxComponentsJpegl ||
        header.lf != 8 + 3 * header.components) {
        report("ERROR : getc_frame_header_jpegl : %d components in a segment of %d bytes\n",
               header.components, header.lf);
        return -3;
    }
    for (int i = 0; i < header.components; ++i) {
        std::uint8_t sampling = 0;
        if (auto status = getc_byte(header.c[i], cursor))
            return status;
        if (auto status = getc_byte(sampling, cursor))
            return status;
        // The sampling byte holds the horizontal factor in its high nibble and the vertical one in
        // its low nibble: 0x21 gives h 2, v 1.
        header.h[i] = static_cast<std::uint8_t>(sampling >> 4);
        header.v[i] = static_cast<std::uint8_t>(sampling & 0x0F);
        if (auto status = getc_byte(header.tq[i], cursor))
            return status;
    }
    out = header;
    return 0;
}

// Writes marker and body. The length is recomputed from the component count instead of being taken
// from header.lf. With at most 4 components it is at most 20, so it fits in its low byte.
std::int32_t putc_frame_header_jpegl(const FrameHeaderJpegl& header, std::uint8_t* buffer, std::int32_t capacity,
                                     std::int32_t& length)
{
    if (header.components > kMaxComponentsJpegl)
        return -3;
    std::vector<std::uint8_t> raw{0xFF, 0xC3, 0, static_cast<std::uint8_t>(8 + 3 * header.components), header.precision,
                                  static_cast<std::uint8_t>(header.y >> 8), static_cast<std::uint8_t>(header.y),
                                  static_cast<std::uint8_t>(header.x >> 8), static_cast<std::uint8_t>(header.x),
                                  header.components};
    for (int i = 0; i < header.components; ++i) {
        raw.push_back(header.c[i]);
        // Packs h into the high nibble and v into the low one, the reverse of
        // getc_frame_header_jpegl.
        raw.push_back(static_cast<std::uint8_t>((header.h[i] << 4) + header.v[i]));
        raw.push_back(header.tq[i]);
    }
    return putc_bytes(raw.data(), static_cast<std::int32_t>(raw.size()), buffer, capacity, length);
}

// Builds the SOS header for one scan. An interleaved image gets one scan naming every component,
// with table i for component i, and takes its predictor and point transform from component 0.
// Otherwise the scan names only `component` and uses that component's own predictor and point
// transform. Se is always 0, and the length is 6 + 2 per component, so a single-component scan
// gives 8.
std::int32_t setup_scan_header(std::optional<ScanHeader>& out, const ImageDescriptionJpegl& image,
                               std::int32_t component)
{
    if (image.components < 1 || image.components > kMaxComponentsJpegl || component < 0 ||
        component >= image.components)
        return -3;
    ScanHeader header;
    if (image.interleaved) {
        header.components = static_cast<std::uint8_t>(image.components);
        for (int i = 0; i < image.components; ++i) {
            header.cs[i] = static_cast<std::uint8_t>(i);
            header.td[i] = static_cast<std::uint8_t>(i);
        }
        header.ss = static_cast<std::uint8_t>(image.predictor[0]);
        header.ahl = static_cast<std::uint8_t>(image.point_transform[0]);
    } else {
        header.components = 1;
        header.cs[0] = static_cast<std::uint8_t>(component);
        header.td[0] = static_cast<std::uint8_t>(component);
        header.ss = static_cast<std::uint8_t>(image.predictor[component]);
        header.ahl = static_cast<std::uint8_t>(image.point_transform[component]);
    }
    header.se = 0;
    header.ls = static_cast<std::uint16_t>(6 + 2 * header.components);
    out = header;
    return 0;
}

// Reads the SOS body. The length must equal 6 + 2 per component, which bounds the loop to the four
// array entries.
std::int32_t getc_scan_header(std::optional<ScanHeader>& out, ByteCursor& cursor)
{
    ScanHeader header;
    if (auto status = getc_ushort(header.ls, cursor))
        return status;
    if (auto status = getc_byte(header.components, cursor))
        return status;
    if (header.components < 1 || header.components > kMaxComponentsJpegl || header.ls != 6 + 2 * header.components) {
        report("ERROR : getc_scan_header : %d components in a segment of %d bytes\n", header.components,
               header.ls);
        return -3;
    }
    for (int i = 0; i < header.components; ++i) {
        std::uint8_t tables = 0;
        if (auto status = getc_byte(header.cs[i], cursor))
            return status;
        if (auto status = getc_byte(tables, cursor))
            return status;
        // Only the high nibble, the DC table selector, is kept; the low nibble is dropped.
        header.td[i] = static_cast<std::uint8_t>(tables >> 4);
    }
    if (auto status = getc_byte(header.ss, cursor))
        return status;
    if (auto status = getc_byte(header.se, cursor))
        return status;
    // Ss carries the predictor, and Ah and Al share one byte. They are stored as read; decode_scan
    // is where their ranges are checked.
    if (auto status = getc_byte(header.ahl, cursor))
        return status;
    out = header;
    return 0;
}

// Writes marker and SOS body. Each component's table byte holds its DC selector in the high nibble
// and 0 in the low nibble.
std::int32_t putc_scan_header(const ScanHeader& header, std::uint8_t* buffer, std::int32_t capacity,
                              std::int32_t& length)
{
    if (header.components > kMaxComponentsJpegl)
        return -3;
    std::vector<std::uint8_t> raw{0xFF, 0xDA, 0, static_cast<std::uint8_t>(6 + 2 * header.components),
                                  header.components};
    for (int i = 0; i < header.components; ++i) {
        raw.push_back(header.cs[i]);
        raw.push_back(static_cast<std::uint8_t>(header.td[i] << 4));
    }
    raw.push_back(header.ss);
    raw.push_back(header.se);
    raw.push_back(header.ahl);
    return putc_bytes(raw.data(), static_cast<std::int32_t>(raw.size()), buffer, capacity, length);
}

// Inserts a COM segment holding `comment` into a copy of the stream through add_comment_segment,
// which is given find_place to choose the insertion offset.
std::int32_t add_comment_jpegl(std::vector<std::uint8_t>& out_data, std::int32_t& out_length,
                               const std::uint8_t* data, std::int32_t length, const char* comment)
{
    const auto find_place = [&](std::size_t& out_at) {
        ByteCursor cursor(data, length > 0 ? static_cast<std::size_t>(length) : 0);
        // Offset 2 is just past the SOI marker, the place used when nothing is skipped.
        out_at = 2;
        bool first = true;
        const auto segment = [&](std::uint16_t marker, ByteCursor& at) -> std::int32_t {
            // A JFIF header stays right after SOI; it must read as one.
            if (std::exchange(first, false) && marker == kApp0Jpeg) {
                std::optional<JfifHeader> jfif;
                if (auto status = getc_jfif_header(jfif, at))
                    return status;
                // The new comment then goes after the JFIF header, at the cursor's position past
                // its fields.
                out_at = at.position();
                return kNextSegment;
            }
            // Every other segment, and an APP0 that is not first, goes to leading_comment_segment
            // along with the current offset.
            return leading_comment_segment(out_at, marker, at, kComJpeg);
        };
        return walk_jpegl_segments(cursor, jpegl_markers(kAnyJpegl), segment);
    };
    return add_comment_segment(out_data, out_length, data, length, kComJpeg, comment, "add_comment_jpegl", find_place);
}

// Clears out_list, then walks every segment from SOI and hands each to nistcom_segment, with COM
// as its comment marker and SOS in both of its other marker places.
std::int32_t getc_nistcom_jpegl(FetList& out_list, const std::uint8_t* data, std::int32_t length)
{
    ByteCursor cursor(data, length > 0 ? static_cast<std::size_t>(length) : 0);
    out_list.reset();
    return walk_jpegl_segments(cursor, jpegl_markers(kAnyJpegl), [&out_list](std::uint16_t marker, ByteCursor& at) {
        return nistcom_segment(out_list, marker, at, kComJpeg, kSosJpeg, kSosJpeg);
    });
}

// The first marker after SOI must be APP0 and later ones must be DHT, COM or SOF3, so a stream
// missing its JFIF header or whose frame is not lossless fails in getc_marker_jpegl. Tables are
// read into a local set and dropped; they are parsed only to move the cursor over them.
std::int32_t jpegl_read_frame(const std::uint8_t* data, std::int32_t length, std::optional<FrameHeaderJpegl>& out_frame)
{
    out_frame.reset();
    ByteCursor cursor(data, data && length > 0 ? static_cast<std::size_t>(length) : 0);
    bool first = true;
    // std::exchange yields true for the first call only, so only the first marker is held to the
    // APP0 class.
    const auto next = [&first](std::uint16_t& marker, ByteCursor& at) {
        return getc_marker_jpegl(marker, std::exchange(first, false) ? kApp0Jpeg : kTablesOrFrameJpegl, at);
    };
    JpeglHuffmanTables tables;
    std::optional<FrameHeaderJpegl> frame;
    const auto segment = [&](std::uint16_t marker, ByteCursor& at) -> std::int32_t {
        if (marker == kApp0Jpeg) {
            std::optional<JfifHeader> jfif;
            return getc_jfif_header(jfif, at);
        }
        if (marker == kSof3Jpeg) {
            const std::int32_t status = getc_frame_header_jpegl(frame, at);
            // A good frame header ends the walk with kWalkDone, so nothing after SOF3 is read.
            return status != 0 ? status : kWalkDone;
        }
        return getc_table_jpegl(marker, tables, at);
    };
    if (auto status = walk_jpegl_segments(cursor, next, segment))
        return status;
    out_frame = frame;
    return 1;
}

// The outputs are zeroed first so every failure leaves them at 0. On success they come from the
// frame header: width from X, height from Y.
std::int32_t jpegl_read_info(const std::uint8_t* data, std::int32_t length, std::int32_t& out_width,
                             std::int32_t& out_height, std::int32_t* out_components)
{
    out_width = out_height = 0;
    if (out_components)
        *out_components = 0;
    std::optional<FrameHeaderJpegl> frame;
    if (auto status = jpegl_read_frame(data, length, frame); status != 1)
        return status;
    out_width = frame->x;
    out_height = frame->y;
    if (out_components)
        *out_components = frame->components;
    return 1;
}

// Writes NIST_COM as COM segments through putc_nistcom_segments, which calls the lambda to fill
// the field list from the image's parameters.
std::int32_t putc_nistcom_jpegl(const char* comment, std::int32_t width, std::int32_t height, std::int32_t depth,
                                std::int32_t ppi, std::int32_t lossy, std::int32_t components,
                                const std::int32_t* horizontal, const std::int32_t* vertical, std::int32_t predictor,
                                std::uint8_t* buffer, std::int32_t capacity, std::int32_t& length)
{
    return putc_nistcom_segments(
        kComJpeg, comment,
        [&](FetList& list) {
            return combine_jpegl_nistcom(list, width, height, depth, ppi, lossy, components, horizontal, vertical, 0,
                                         predictor);
        },
        buffer, capacity, length);
}

// Reads one DHT segment that must hold a single table; bytes left after it give -3. Ids 16 to 19
// pick slots 0 to 3. Ids 0 to 3 are taken as 16 to 19 with a warning, so id 2 lands in slot 2 as
// id 18. Any other id gives -4, a slot already filled gives -5, and counts that overrun the code
// lengths give -9.
std::int32_t getc_huffman_table_jpegl(JpeglHuffmanTables& tables, ByteCursor& cursor)
{
    std::int32_t bytes_left = 0;
    JpeglHuffmanTable table;
    std::uint8_t id = 0;
    if (auto status = getc_huffman_table(id, table.bits, table.values, kMaxHuffmanCountsJpegl, cursor, true, bytes_left))
        return status;
    if (bytes_left != 0) {
        report("ERROR : getc_huffman_table_jpegl : extra bytes after huffman table ID = %d\n", id);
        return -3;
    }
    if (id < kFirstHuffmanIdJpegl) {
        if (id < kMaxComponentsJpegl) {
            report("WARNING : getc_huffman_table_jpegl : huffman table index %d not in range %d - %d\n"
                   "Attempting to decode with given table index. Assuming index values 0-3 are being used.\n",
                   id, kFirstHuffmanIdJpegl, kFirstHuffmanIdJpegl + kMaxComponentsJpegl - 1);
            id = static_cast<std::uint8_t>(id + kFirstHuffmanIdJpegl);
        }
    }
    if (id < kFirstHuffmanIdJpegl || id >= kFirstHuffmanIdJpegl + kMaxComponentsJpegl) {
        report("ERROR : getc_huffman_table_jpegl : huffman table index %d not in range %d - %d\n", id,
               kFirstHuffmanIdJpegl, kFirstHuffmanIdJpegl + kMaxComponentsJpegl - 1);
        return -4;
    }
    auto& slot = tables[static_cast<std::size_t>(id - kFirstHuffmanIdJpegl)];
    if (slot) {
        report("ERROR : jpegl_decode_mem : huffman table %d illegally redefined\n", id);
        return -5;
    }
    if (!codes_fit_lengths(table.bits.data())) {
        report("ERROR : getc_huffman_table_jpegl : table %d has more codes than its lengths allow\n", id);
        return -9;
    }
    table.table_id = id;
    // The decode limits are built from the counts alone; nullptr is passed in place of the values.
    if (auto status = build_decode_table(table.limits, table.bits.data(), nullptr, kMaxHuffmanCountsJpegl))
        return status;
    // The slot is filled only after every check passes, so a failed read leaves it empty.
    slot = std::move(table);
    return 0;
}

// For each of the first `count` slots, up to 4, builds a table from its `freq`. The steps are:
// code sizes from the frequencies, the number of codes per length (limited when must_limit is
// set), the values ordered by size, then each symbol's code into huffcode_table. An empty slot is
// created first, and a failing step returns its status and stops the loop.
std::int32_t build_huffman_tables_jpegl(JpeglHuffmanTables& tables, std::int32_t count)
{
    for (std::int32_t i = 0; i < count && i < kMaxComponentsJpegl; ++i) {
        auto& slot = tables[static_cast<std::size_t>(i)];
        if (!slot)
            slot.emplace();
        JpeglHuffmanTable& table = *slot;
        table.table_id = static_cast<std::uint8_t>(kFirstHuffmanIdJpegl + i);
        // Working on a copy leaves table.freq unchanged. The copy is made 17 long, padding with
        // zeros or cutting off extra counts.
        std::vector<std::int32_t> frequencies = table.freq;
        frequencies.resize(kMaxHuffmanCountsJpegl + 1, 0);
        frequencies[kMaxHuffmanCountsJpegl] = 1;  // the reserved code point
        std::vector<std::int32_t> sizes;
        if (auto status = find_huff_sizes(sizes, frequencies, kMaxHuffmanCountsJpegl))
            return status;
        std::array<std::int32_t, 32> bits32{};
        bool must_limit = false;
        if (auto status = find_num_huff_sizes(bits32, must_limit, sizes, kMaxHuffmanCountsJpegl))
            return status;
        if (must_limit)
            if (auto status = sort_huffbits(bits32))
                return status;
        if (auto status = sort_code_sizes(table.values, sizes, kMaxHuffmanCountsJpegl))
            return status;
        // Only the first 16 of the 32 length counts are kept, as many lengths as a DHT segment can
        // carry.
        for (int l = 0; l < 16; ++l)
            table.bits[l] = static_cast<std::uint8_t>(bits32[l]);
        std::vector<HuffCode> list;
        std::int32_t codes = 0;
        if (auto status = build_huffsizes(list, codes, table.bits.data(), kMaxHuffmanCountsJpegl))
            return status;
        assign_huffman_codes(list);
        if (auto status = build_huffcode_table(table.huffcode_table, list, codes, table.values.data(),
                                               kMaxHuffmanCountsJpegl))
            return status;
    }
    return 0;
}

// Resetting the optional destroys the table and its vectors.
void free_huffman_table(std::optional<JpeglHuffmanTable>& table) { table.reset(); }

// Clears the first `count` slots, never more than the four that exist.
void free_huffman_tables(JpeglHuffmanTables& tables, std::int32_t count)
{
    for (std::int32_t i = 0; i < count && i < kMaxComponentsJpegl; ++i)
        tables[static_cast<std::size_t>(i)].reset();
}

}  // namespace codec
