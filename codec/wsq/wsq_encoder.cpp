/*
 * Encodes 8-bit grayscale pixels as a WSQ stream. The pixels are turned into floats with a shift
 * and scale, split by the 9/7 wavelet into subbands, and quantized at the requested bit rate. Then
 * the segments are written in order: SOI, comments, transform table, quantization table, frame
 * header, and the Huffman-coded blocks with EOI. Working buffers live in a WsqEncoderState, either
 * the caller's or one shared by the module, and are trimmed when each call returns.
 * write_coded_blocks builds one Huffman table from block 1 and a second that codes both blocks 2
 * and 3.
 */
#include "codec/diagnostics.h"
#include "codec/markers/byte_stream.h"
#include "codec/markers/huffman.h"
#include "codec/wsq/quantization.h"
#include "codec/wsq/wavelet.h"
#include "codec/wsq/wsq.h"
#include "codec/wsq/wsq_decoder.h"
#include "codec/wsq/wsq_encoder.h"
#include "codec/wsq/wsq_stream.h"

#include <cmath>
#include <cstring>

namespace codec {

namespace {

// Highest rate taken: more bits per pixel than an 8-bit image holds is no sensible request.
constexpr float kMaxBitrate = 8.0f;

// Worst case of one coded coefficient: a 16-bit code and 16 extra bits, every byte stuffed.
constexpr std::int64_t kWorstBytesPerCoefficient = 8;

// A function-local static, created on first use, so every call of the form of wsq_encode_1 without
// a state works in these same buffers.
WsqEncoderState& encoder_buffers()
{
    static WsqEncoderState buffers;
    return buffers;
}

}  // namespace

std::int32_t write_coded_blocks(const std::int16_t* coefficients, const std::int32_t* sizes, std::uint8_t* buffer,
                                std::int32_t capacity, std::int32_t& length)
{
    // Writes the block header naming the table, then compresses straight into the space after
    // `length`. `length` advances by the byte count compress_block reports, and only after both
    // steps succeed.
    auto code_block = [&](const std::int16_t* block, std::int32_t size, std::uint8_t table_id,
                          const std::vector<HuffCode>& table) -> std::int32_t {
        if (auto status = putc_block_header(table_id, buffer, capacity, length))
            return status;
        std::int32_t bytes = 0;
        if (auto status = compress_block(buffer + length, capacity - length, bytes, block, size, kMaxCoefficient,
                                         kMaxZeroRun, table))
            return status;
        length += bytes;
        return 0;
    };
    std::vector<HuffCode> table;
    std::array<std::uint8_t, 16> bits{};
    std::vector<std::uint8_t> values;
    // The three blocks lie back to back in `coefficients`: block 2 starts sizes[0] values in,
    // block 3 starts sizes[0] + sizes[1] values in.
    const std::int16_t* block1 = coefficients;
    const std::int16_t* block2 = block1 + sizes[0];
    const std::int16_t* block3 = block2 + sizes[1];
    // A count of 1 builds table 0 from block 1 alone; its DHT segment must precede the block it
    // codes.
    if (auto status = make_block_huffman_table(table, bits, values, block1, sizes, 1))
        return status;
    if (auto status = putc_huffman_table(kDhtWsq, 0, bits.data(), values.data(), buffer, capacity, length))
        return status;
    if (auto status = code_block(block1, sizes[0], 0, table))
        return status;
    // Here `sizes + 1` and a count of 2 give a table for blocks 2 and 3 together, because block 3
    // is coded below with this same table under id 1 and gets no DHT of its own.
    if (auto status = make_block_huffman_table(table, bits, values, block2, sizes + 1, 2))
        return status;
    if (auto status = putc_huffman_table(kDhtWsq, 1, bits.data(), values.data(), buffer, capacity, length))
        return status;
    if (auto status = code_block(block2, sizes[1], 1, table))
        return status;
    if (auto status = code_block(block3, sizes[2], 1, table))
        return status;
    return putc_ushort(kEoiWsq, buffer, capacity, length);
}

// The form without a state, working in the module-wide encoder buffers.
std::int32_t wsq_encode_1(std::vector<std::uint8_t>& out_data, std::int32_t& out_length, float bitrate,
                          const std::uint8_t* pixels, std::int32_t width, std::int32_t height, std::int32_t depth,
                          std::int32_t ppi, const char* comment)
{
    return wsq_encode_1(encoder_buffers(), out_data, out_length, bitrate, pixels, width, height, depth, ppi, comment);
}

std::int32_t wsq_encode_1(WsqEncoderState& work, std::vector<std::uint8_t>& out_data, std::int32_t& out_length,
                          float bitrate, const std::uint8_t* pixels, std::int32_t width, std::int32_t height,
                          std::int32_t depth, std::int32_t ppi, const char* comment)
{
    (void)depth;  // the stream always declares 8 bits
    // The negated comparison also rejects NaN, which fails every ordered test; 0, negative and
    // anything above 8 bits per pixel return -14.
    if (!std::isfinite(bitrate) || !(bitrate > 0.0f) || bitrate > kMaxBitrate) {
        report("ERROR : wsq_encode_1 : bit rate %f out of range\n", static_cast<double>(bitrate));
        return -14;
    }
    // Bounding each side by kMaxWsqSide keeps the pixel count, and the sizes derived from it,
    // within range of the 32-bit counts used below.
    if (!pixels || width <= 0 || height <= 0 || width > kMaxWsqSide || height > kMaxWsqSide) {
        report("ERROR : wsq_encode_1 : image of %d x %d pixels cannot be coded\n", width, height);
        return -15;
    }
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    // Guard object: its destructor trims the work buffers on every return path, the early error
    // returns included.
    struct Trim {
        WsqEncoderState& work;
        ~Trim() { work.trim(); }
    } trim{work};
    try {
        grow_work_plane(work.plane, count);
    } catch (const std::bad_alloc&) {
        report("ERROR : wsq_encode_1 : malloc : fdata\n");
        return -10;
    }
    float* plane = work.plane.data();
    float m_shift = 0.0f, r_scale = 1.0f;
    // m_shift and r_scale describe how the pixels were mapped to floats; they go into the frame
    // header so a decoder can map back.
    if (auto status = conv_img_2_flt(plane, m_shift, r_scale, pixels, static_cast<std::int32_t>(count)))
        return status;
    WaveletTree wavelet;
    QuantizationTree subbands;
    build_wsq_trees(wavelet, subbands, width, height);
    // The highpass 7-tap and lowpass 9-tap analysis filters; the same pair is written to the
    // transform table below so the decoder derives matching synthesis filters.
    if (auto status = wsq_decompose(plane, width, height, wavelet, kWsqHighpassAnalysis, 7, kWsqLowpassAnalysis, 9,
                                    work.scratch))
        return status;

    WsqQuantizationParams params;
    params.r = bitrate;
    // Variances must be filled into `params` before quantize_wsq, which chooses the bin widths
    // from them and the target rate `params.r`.
    subband_variances(params, subbands, plane, width, height);
    std::vector<std::int16_t>& coefficients = work.coefficients;
    std::int32_t coefficient_count = 0;
    if (auto status = quantize_wsq(coefficients, coefficient_count, params, subbands, plane, width, height))
        return status;

    std::int32_t sizes[3] = {0, 0, 0};
    wsq_block_sizes(sizes[0], sizes[1], sizes[2], params.q.data(), wavelet, subbands);
    // The block sizes come from the trees and the chosen bins, independently of the quantizer's
    // count, so a mismatch means the blocks cannot be cut from `coefficients`; returns -11.
    if (sizes[0] + sizes[1] + sizes[2] != coefficient_count) {
        report("ERROR : wsq_encode_1 : problem w/quantization block sizes\n");
        return -11;
    }

    // Room for every segment and the worst case of the coded blocks, so no stream can overrun.
    const std::int64_t comment_bytes = comment ? static_cast<std::int64_t>(std::strlen(comment)) : 0;
    // Fixed parts: 2 for SOI, the comment segments, 60 for DTT (marker and 58), 391 for DQT
    // (marker and 389), 19 for the frame header, two DHTs, three 5-byte block headers, 2 for EOI,
    // then 8 bytes per coefficient and 12 spare. With no comment and 100 coefficients this is
    // 3911.
    const std::int64_t capacity64 = 2 + 2 * (4 + 1024 + comment_bytes) + 60 + 391 + 19 + 2 * (21 + 256) + 3 * 5 + 2 +
                                    kWorstBytesPerCoefficient * coefficient_count + 3 * 4;
    // The putc writers take an int32 capacity, so a larger need is refused rather than truncated.
    if (capacity64 > 0x7FFFFFFF) {
        report("ERROR : wsq_encode_1 : malloc : wsq_data\n");
        return -12;
    }
    const auto capacity = static_cast<std::int32_t>(capacity64);
    try {
        // The stream buffer only grows here; it is reused across calls, and the trim guard decides
        // what is kept afterwards.
        if (work.stream.size() < static_cast<std::size_t>(capacity))
            work.stream.resize(static_cast<std::size_t>(capacity));
    } catch (const std::bad_alloc&) {
        report("ERROR : wsq_encode_1 : malloc : wsq_data\n");
        return -12;
    }
    std::uint8_t* buffer = work.stream.data();
    std::int32_t length = 0;
    // Segment order matters to readers: SOI first, then comments and tables, the frame header last
    // before the blocks.
    if (auto status = putc_ushort(kSoiWsq, buffer, capacity, length))
        return status;
    if (auto status = putc_nistcom_wsq(comment, width, height, 8, ppi, 1, bitrate, buffer, capacity, length))
        return status;
    if (auto status = putc_transform_table(kWsqLowpassAnalysis, 9, kWsqHighpassAnalysis, 7, buffer, capacity, length))
        return status;
    if (auto status = putc_quantization_table(params, buffer, capacity, length))
        return status;
    if (auto status = putc_frame_header_wsq(width, height, m_shift, r_scale, buffer, capacity, length))
        return status;

    if (auto status = write_coded_blocks(coefficients.data(), sizes, buffer, capacity, length))
        return status;

    // Only the written bytes are copied out; the work buffer keeps its spare capacity.
    out_data.assign(buffer, buffer + length);
    out_length = length;
    return 0;
}

}  // namespace codec
