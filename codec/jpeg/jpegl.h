#pragma once
// Header operations of lossless JPEG streams (ITU-T T.81 lossless process, JFIF 1.02): markers, the
// JFIF APP0 segment, SOF3 frame and SOS scan headers, Huffman tables and NIST_COM comments. They
// share the byte streams, comment segments, NIST_COM lists and Huffman construction of WSQ.

#include "codec/byte_cursor.h"
#include "codec/markers/huffman.h"
#include "codec/markers/marker_walk.h"
#include "codec/markers/nist_com.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace codec {

inline constexpr std::uint16_t kSoiJpeg = 0xFFD8;
inline constexpr std::uint16_t kApp0Jpeg = 0xFFE0;
inline constexpr std::uint16_t kSof3Jpeg = 0xFFC3;
inline constexpr std::uint16_t kDhtJpeg = 0xFFC4;
inline constexpr std::uint16_t kSosJpeg = 0xFFDA;
inline constexpr std::uint16_t kComJpeg = 0xFFFE;
inline constexpr std::uint16_t kEoiJpeg = 0xFFD9;

// Marker classes of getc_marker_jpegl (besides SOI, APP0 and any marker, named by their values).
inline constexpr int kTablesOrFrameJpegl = 2;
inline constexpr int kTablesOrScanJpegl = 3;
inline constexpr int kAnyJpegl = 0xFFFF;

inline constexpr int kMaxComponentsJpegl = 4;
inline constexpr int kMaxHuffmanCountsJpegl = 16;
inline constexpr int kFirstHuffmanIdJpegl = 16;  // the ids 16..19 name the four table slots

struct JfifHeader {
    std::array<char, 5> identifier{};  // "JFIF" and its terminator
    std::uint16_t version = 0;
    std::uint8_t units = 0;
    std::uint16_t x_density = 0;
    std::uint16_t y_density = 0;
    std::uint8_t thumbnail_width = 0;
    std::uint8_t thumbnail_height = 0;
};

struct FrameHeaderJpegl {
    std::uint16_t lf = 0;
    std::uint8_t precision = 0;
    std::uint16_t y = 0, x = 0;
    std::uint8_t components = 0;
    std::array<std::uint8_t, kMaxComponentsJpegl> c{}, h{}, v{}, tq{};
};

struct ScanHeader {
    std::uint16_t ls = 0;
    std::uint8_t components = 0;
    std::array<std::uint8_t, kMaxComponentsJpegl> cs{}, td{};  // td: the DC table of each component
    std::uint8_t ss = 0, se = 0, ahl = 0;
};

// What the setup functions need of an image.
struct ImageDescriptionJpegl {
    std::int32_t width = 0, height = 0, depth = 8;
    std::int32_t components = 1;
    std::array<std::int32_t, kMaxComponentsJpegl> h{1, 1, 1, 1}, v{1, 1, 1, 1};
    std::array<std::int32_t, kMaxComponentsJpegl> predictor{1, 1, 1, 1}, point_transform{};
    bool interleaved = false;
};

struct JpeglHuffmanTable {
    std::uint8_t table_id = 0;
    std::array<std::uint8_t, 16> bits{};
    std::vector<std::uint8_t> values;     // kMaxHuffmanCountsJpegl + 1 entries
    std::vector<std::int32_t> freq;       // symbol counts, for building a table
    std::vector<HuffCode> huffcode_table;  // the code of each symbol, once built
    HuffmanDecodeTable limits;
};
using JpeglHuffmanTables = std::array<std::optional<JpeglHuffmanTable>, kMaxComponentsJpegl>;

std::int32_t getc_marker_jpegl(std::uint16_t& out_marker, int marker_class, ByteCursor& cursor);

// The walk over a JPEG stream (marker_walk.h) from its SOI marker; the markers after it are read by
// `read_marker`, such as jpegl_markers(kAnyJpegl).
template <typename ReadMarker, typename OnSegment>
std::int32_t walk_jpegl_segments(ByteCursor& cursor, ReadMarker&& read_marker, OnSegment&& on_segment)
{
    const auto soi = [](std::uint16_t& marker, ByteCursor& at) { return getc_marker_jpegl(marker, kSoiJpeg, at); };
    return walk_marker_segments(cursor, soi, read_marker, on_segment);
}

// Reads markers with getc_marker_jpegl against one class.
inline auto jpegl_markers(int marker_class)
{
    return [marker_class](std::uint16_t& marker, ByteCursor& at) {
        return getc_marker_jpegl(marker, marker_class, at);
    };
}

// The SOF3 frame header of a lossless JPEG stream (size, components, sample precision), read from
// its headers without decoding: SOI, the JFIF segment, the tables and comments, then the frame
// header. 1, or a negative code with out_frame empty.
std::int32_t jpegl_read_frame(const std::uint8_t* data, std::int32_t length, std::optional<FrameHeaderJpegl>& out_frame);

// Size of a lossless JPEG picture from its headers, without decoding it: SOI, the JFIF segment, the
// tables and comments, then the SOF3 frame header. 1, or a negative code with width and height 0.
// out_components, when given, receives the frame's component count (0 on failure).
std::int32_t jpegl_read_info(const std::uint8_t* data, std::int32_t length, std::int32_t& out_width,
                             std::int32_t& out_height, std::int32_t* out_components = nullptr);

std::int32_t setup_jfif_header(std::optional<JfifHeader>& out, std::uint8_t units, std::int32_t x_density,
                               std::int32_t y_density);
std::int32_t getc_jfif_header(std::optional<JfifHeader>& out, ByteCursor& cursor);
std::int32_t putc_jfif_header(const JfifHeader& header, std::uint8_t* buffer, std::int32_t capacity,
                              std::int32_t& length);

std::int32_t getc_table_jpegl(std::uint16_t marker, JpeglHuffmanTables& tables, ByteCursor& cursor);

std::int32_t setup_frame_header_jpegl(std::optional<FrameHeaderJpegl>& out, const ImageDescriptionJpegl& image);
std::int32_t getc_frame_header_jpegl(std::optional<FrameHeaderJpegl>& out, ByteCursor& cursor);
std::int32_t putc_frame_header_jpegl(const FrameHeaderJpegl& header, std::uint8_t* buffer, std::int32_t capacity,
                                     std::int32_t& length);

std::int32_t setup_scan_header(std::optional<ScanHeader>& out, const ImageDescriptionJpegl& image,
                               std::int32_t component);
std::int32_t getc_scan_header(std::optional<ScanHeader>& out, ByteCursor& cursor);
std::int32_t putc_scan_header(const ScanHeader& header, std::uint8_t* buffer, std::int32_t capacity,
                              std::int32_t& length);

std::int32_t add_comment_jpegl(std::vector<std::uint8_t>& out_data, std::int32_t& out_length,
                               const std::uint8_t* data, std::int32_t length, const char* comment);
std::int32_t getc_nistcom_jpegl(FetList& out_list, const std::uint8_t* data, std::int32_t length);
std::int32_t putc_nistcom_jpegl(const char* comment, std::int32_t width, std::int32_t height, std::int32_t depth,
                                std::int32_t ppi, std::int32_t lossy, std::int32_t components,
                                const std::int32_t* horizontal, const std::int32_t* vertical, std::int32_t predictor,
                                std::uint8_t* buffer, std::int32_t capacity, std::int32_t& length);

std::int32_t getc_huffman_table_jpegl(JpeglHuffmanTables& tables, ByteCursor& cursor);
// Builds table i (id 16 + i) of the first `count` slots from its `freq`.
std::int32_t build_huffman_tables_jpegl(JpeglHuffmanTables& tables, std::int32_t count);
void free_huffman_table(std::optional<JpeglHuffmanTable>& table);
void free_huffman_tables(JpeglHuffmanTables& tables, std::int32_t count);

}  // namespace codec
