#pragma once
// WSQ marker and segment layer: marker classes, frame and block headers, transform, quantization
// and Huffman table segments, and the NIST_COM comment segment. Readers advance a ByteCursor;
// writers append to (buffer, capacity, length). All numbers big-endian.
//
// Beyond the classic codes, refusals of untrusted headers use:
//   -100 a segment length that does not match its content
//   -101 a Huffman table id above 7
//   -102 a Huffman table with more codes than its lengths allow
//   -103 a frame of zero width or height, one too large to decode, or one larger than its coded
//        data can cover
//   -104 a transform table with an empty filter

#include "codec/byte_cursor.h"
#include "codec/markers/marker_walk.h"
#include "codec/markers/nist_com.h"
#include "codec/wsq/wsq_types.h"

#include <cstdint>
#include <string>
#include <vector>

namespace codec {

std::int32_t getc_marker_wsq(std::uint16_t& out_marker, int marker_class, ByteCursor& cursor);
std::int32_t getc_table_wsq(std::uint16_t marker, WsqTransformTable& transform, WsqQuantizationTable& quantization,
                            WsqHuffmanSlots& huffman, ByteCursor& cursor);

// The walk over a WSQ stream (marker_walk.h) from its SOI marker; the markers after it are read by
// `read_marker`, such as wsq_markers(kAnyWsq).
template <typename ReadMarker, typename OnSegment>
std::int32_t walk_wsq_segments(ByteCursor& cursor, ReadMarker&& read_marker, OnSegment&& on_segment)
{
    const auto soi = [](std::uint16_t& marker, ByteCursor& at) { return getc_marker_wsq(marker, kSoiWsq, at); };
    return walk_marker_segments(cursor, soi, read_marker, on_segment);
}

// Reads markers with getc_marker_wsq against one class.
inline auto wsq_markers(int marker_class)
{
    return [marker_class](std::uint16_t& marker, ByteCursor& at) { return getc_marker_wsq(marker, marker_class, at); };
}

// A DRT segment: the restart interval. Restart markers in coded data need no count to be decoded,
// so the value is only checked for its segment length.
std::int32_t getc_restart_interval(std::uint16_t& out_interval, ByteCursor& cursor);
bool is_restart_marker(std::uint16_t marker);
// Past the entropy-coded data after a block header, up to the next marker: 0xFF 0x00 and restart
// markers belong to the data. false, with the cursor at the end, when no marker follows.
// out_bit_bytes counts the bytes that carry bits: neither the 0x00 after a coded 0xFF nor a
// restart marker do.
bool skip_coded_data(ByteCursor& cursor, std::size_t& out_bit_bytes);

std::int32_t getc_transform_table(WsqTransformTable& transform, ByteCursor& cursor);
std::int32_t putc_transform_table(const float* lofilt, std::int32_t lowpass_length, const float* hifilt,
                                  std::int32_t highpass_length, std::uint8_t* buffer, std::int32_t capacity,
                                  std::int32_t& length);

std::int32_t getc_quantization_table(WsqQuantizationTable& quantization, ByteCursor& cursor);
std::int32_t putc_quantization_table(const WsqQuantizationParams& params, std::uint8_t* buffer,
                                     std::int32_t capacity, std::int32_t& length);

std::int32_t getc_huffman_table_wsq(WsqHuffmanSlots& huffman, ByteCursor& cursor);
std::int32_t getc_frame_header_wsq(WsqFrameHeader& out_header, ByteCursor& cursor);
std::int32_t putc_frame_header_wsq(std::int32_t width, std::int32_t height, float m_shift, float r_scale,
                                   std::uint8_t* buffer, std::int32_t capacity, std::int32_t& length);

std::int32_t getc_block_header(std::uint8_t& out_table_id, ByteCursor& cursor);
std::int32_t putc_block_header(std::uint8_t table_id, std::uint8_t* buffer, std::int32_t capacity,
                               std::int32_t& length);

std::int32_t putc_nistcom_wsq(const char* comment, std::int32_t width, std::int32_t height, std::int32_t depth,
                              std::int32_t ppi, std::int32_t lossy, float bitrate, std::uint8_t* buffer,
                              std::int32_t capacity, std::int32_t& length);
// The stream's NIST_COM list, or none when no NIST_COM segment stands before the first block.
std::int32_t getc_nistcom_wsq(FetList& out_list, const std::uint8_t* data, std::int32_t length);
// Resolution from the NIST_COM segment; -1 when unknown (no segment, no or unreadable PPI entry).
std::int32_t getc_ppi_wsq(std::int32_t& out_ppi, const std::uint8_t* data, std::int32_t length);

std::int32_t add_comment_wsq(std::vector<std::uint8_t>& out_data, std::int32_t& out_length,
                             const std::uint8_t* data, std::int32_t length, const char* comment);
std::int32_t delete_comments_wsq(std::vector<std::uint8_t>& out_data, std::int32_t& out_length,
                                 const std::uint8_t* data, std::int32_t length);
std::int32_t wsq_header_size_estimate(std::int32_t base, const std::int32_t* counts1, const std::int32_t* counts2);

// Header-only twins used by wsq_read_info: they check what they read and keep nothing.
std::int32_t getc_marker_wsq_quiet(std::uint16_t& out_marker, ByteCursor& cursor);
std::int32_t getc_table_wsq_quiet(std::uint16_t marker, ByteCursor& cursor);

// The analysis filters of the encoder (the standard's 9/7 pair) and the WSQ software number.
extern const float kWsqLowpassAnalysis[9];
extern const float kWsqHighpassAnalysis[7];
inline constexpr std::uint16_t kWsqSoftwareNumber = 1;
inline constexpr std::uint8_t kWsqEncoderNumber = 2;

}  // namespace codec
