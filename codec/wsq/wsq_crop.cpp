/*
 * Cuts a rectangular box out of a WSQ stream at the level of its quantized coefficients, without
 * running the inverse transform. wsq_dehuff_mem decodes the coded data once through the
 * module-wide decoder state and leaves the quantization table there. wsq_cropcoeff_mem then
 * rebuilds the subband trees for the box, and wsq_crop_qdata copies each coded subband's share of
 * the box. wsq_huffcode_1 writes the source header with patched dimensions, followed by the
 * re-coded blocks. The shared decoder state carries the table and the box's subband tree between
 * these steps, so the calls run one at a time and in that order.
 */
#include "codec/wsq/wsq_crop.h"

#include "codec/diagnostics.h"
#include "codec/markers/byte_stream.h"
#include "codec/wsq/quantization.h"
#include "codec/wsq/wavelet.h"
#include "codec/wsq/wsq_decoder.h"
#include "codec/wsq/wsq_encoder.h"
#include "codec/wsq/wsq_stream.h"

#include <algorithm>

namespace codec {

std::int32_t wsq_dehuff_mem(std::vector<std::int16_t>& out_coefficients, std::int32_t& out_width,
                            std::int32_t& out_height, double& out_r_scale, double& out_m_shift,
                            std::int32_t& out_size_offset, std::int32_t& out_header_length,
                            const std::uint8_t* data, std::int32_t length)
{
    init_wsq_decoder_resources();
    auto& state = wsq_decoder_state();
    // A null pointer or a non-positive length gives an empty cursor, so the header read fails with
    // its own status and the data is never read.
    ByteCursor cursor(data, data && length > 0 ? static_cast<std::size_t>(length) : 0);
    WsqHeaderFacts facts;
    if (auto status = read_wsq_header(state, cursor, &facts))
        return status;
    // Tables met before the frame header count too; the loop below reads only what is still
    // missing.
    bool have_transform = facts.saw_transform, have_quantization = facts.saw_quantization;
    const std::int32_t size_offset = facts.size_offset;
    std::uint16_t marker = 0;
    // The trees depend only on the frame size. check_frame_fits_data and the coefficient decoder
    // both read state.subbands, so the trees must be built first.
    build_wsq_trees(state.wavelet, state.subbands, state.frame.width, state.frame.height);
    std::size_t header_end = cursor.position();
    while (!(have_transform && have_quantization)) {
        if (auto status = getc_marker_wsq(marker, kTablesOrBlockWsq, cursor))
            return status;
        if (marker == kDhtWsq || marker == kSobWsq) {
            report("ERROR: Didn't find DTT and DQT before DHT\n");
            return -99;
        }
        if (auto status = getc_table_wsq(marker, state.transform, state.quantization, state.huffman, cursor))
            return status;
        have_transform |= marker == kDttWsq;
        have_quantization |= marker == kDqtWsq;
        // The header length ends after the table that completed the pair. The copy made by
        // wsq_huffcode_1 therefore holds DTT and DQT and nothing after them.
        header_end = cursor.position();
    }
    // The cursor is passed by value, so this size check leaves the position where the block decode
    // below starts.
    if (auto status = check_frame_fits_data(state, cursor))
        return status;
    const std::size_t pixels = static_cast<std::size_t>(state.frame.width) * state.frame.height;
    std::vector<std::int16_t> coefficients;
    try {
        coefficients.resize(pixels);
    } catch (const std::bad_alloc&) {
        report("ERROR: wsq_dehuff_mem : malloc : qdata1\n");
        return -20;
    }
    // Coefficients come out in coding order, with the coded subbands back to back; slots the
    // stream never reaches are zero.
    if (auto status = huffman_decode_data_mem(coefficients.data(), pixels, state, cursor))
        return status;
    out_coefficients = std::move(coefficients);
    out_width = state.frame.width;
    out_height = state.frame.height;
    out_r_scale = state.frame.r_scale;
    out_m_shift = state.frame.m_shift;
    out_size_offset = size_offset;
    out_header_length = static_cast<std::int32_t>(header_end);
    return 0;
}

void wsq_crop_box(std::int32_t& size1, std::int32_t& size2, std::int32_t& size3, const WsqQuantizationTable& table,
                  const WaveletTree& wavelet, const QuantizationTree& subbands)
{
    wsq_block_sizes(size1, size2, size3, table.q.data(), wavelet, subbands);
}

std::int32_t wsq_crop_qdata(const WsqQuantizationTable& table, const QuantizationTree& source_tree,
                            const QuantizationTree& box_tree, const QuantizationTree& origin_tree,
                            const std::vector<std::int16_t>& coefficients, std::int32_t left, std::int32_t top,
                            std::int32_t box_width, std::int32_t box_height, std::vector<std::int16_t>& out)
{
    (void)box_width;
    (void)box_height;
    if (left % 32 || top % 32)
        report("SERIOUS WARNING : wsq_crop_qdata will produce awful results. \n\tUL (%d,%d) is not a multiple of 32\n",
               left, top);
    if (!table.defined) {
        report("ERROR: unquantize : quantization table parameters not defined!\n");
        return -92;
    }
    std::vector<std::int16_t> result;
    // Offset of the current coded subband in the coefficients. Subbands with a bin width of 0 hold
    // no coefficients and do not advance it.
    std::size_t source = 0;
    for (int k = 0; k < kCodedSubbands; ++k) {
        if (table.q[k] == 0.0f)
            continue;
        const SubbandNode& from = source_tree[k];
        const SubbandNode& box = box_tree[k];
        const SubbandNode& origin = origin_tree[k];
        // Each source subband is stored row by row at its own width lenx, so its area is the step
        // to the next subband.
        const std::size_t area = static_cast<std::size_t>(from.lenx) * from.leny;
        // The box must lie inside the subband and the subband inside the coefficients.
        if (origin.lenx + box.lenx > from.lenx || origin.leny + box.leny > from.leny ||
            source + area > coefficients.size()) {
            report("ERROR : wsq_crop_qdata : box outside subband %d\n", k);
            return -2;
        }
        for (std::int32_t row = 0; row < box.leny; ++row) {
            // origin_tree is built for a left x top image, so its lenx and leny for subband k
            // serve as the box's column and row offset inside that subband. With from.lenx 100, an
            // origin of (8, 4) and row 0, the copy starts at source + 4 * 100 + 8.
            const std::size_t start = source + static_cast<std::size_t>(origin.leny + row) * from.lenx + origin.lenx;
            result.insert(result.end(), coefficients.begin() + static_cast<std::ptrdiff_t>(start),
                          coefficients.begin() + static_cast<std::ptrdiff_t>(start + box.lenx));
        }
        source += area;
    }
    out = std::move(result);
    return 0;
}

std::int32_t wsq_huffcode_1(std::uint8_t* buffer, std::int32_t capacity, std::int32_t& out_length,
                            const std::vector<std::int16_t>& coefficients, std::int32_t box_width,
                            std::int32_t box_height, const std::uint8_t* source, std::int32_t size_offset,
                            std::int32_t header_length)
{
    std::int32_t length = 0;
    // The four bytes of height and width must lie inside the copied header, or the call returns
    // -2.
    if (header_length < 0 || size_offset < 0 || size_offset + 4 > header_length)
        return -2;
    if (auto status = putc_bytes(source, header_length, buffer, capacity, length))
        return status;
    // Height comes first, then width, each as two bytes big-endian: a box height of 480 (0x01E0)
    // is written as 0x01, 0xE0.
    buffer[size_offset] = static_cast<std::uint8_t>(box_height >> 8);
    buffer[size_offset + 1] = static_cast<std::uint8_t>(box_height);
    buffer[size_offset + 2] = static_cast<std::uint8_t>(box_width >> 8);
    buffer[size_offset + 3] = static_cast<std::uint8_t>(box_width);
    const auto& state = wsq_decoder_state();
    std::int32_t sizes[3] = {0, 0, 0};
    // Uses the quantization table and the box-sized subband tree that wsq_cropcoeff_mem left in
    // the decoder state. The three block sizes must add up to the number of cropped coefficients,
    // or the call returns -11.
    wsq_crop_box(sizes[0], sizes[1], sizes[2], state.quantization, state.wavelet, state.subbands);
    if (static_cast<std::size_t>(sizes[0]) + sizes[1] + sizes[2] != coefficients.size()) {
        report("ERROR : wsq_huffcode_1 : problem w/quantization block sizes\n");
        return -11;
    }
    if (auto status = write_coded_blocks(coefficients.data(), sizes, buffer, capacity, length))
        return status;
    out_length = length;
    return 0;
}

std::int32_t wsq_cropcoeff_mem(std::vector<std::uint8_t>& stream_buffer, std::int32_t& out_length,
                               std::int32_t& out_crop_width, std::int32_t& out_crop_height, std::int32_t left,
                               std::int32_t top, std::int32_t right, std::int32_t bottom, std::int32_t& width,
                               std::int32_t& height, const std::uint8_t* data, std::int32_t length,
                               std::vector<std::int16_t>& coefficients, std::int32_t& size_offset,
                               std::int32_t& header_length)
{
    // On the first call for a stream, this decodes the coefficients and fills width, height,
    // size_offset and header_length. Later calls with both vectors filled reuse them, so those
    // in-out values must come from that earlier call on the same data.
    if (coefficients.empty() || stream_buffer.empty()) {
        double r_scale = 0, m_shift = 0;
        if (auto status = wsq_dehuff_mem(coefficients, width, height, r_scale, m_shift, size_offset, header_length,
                                         data, length))
            return status;
        // Only the transform filters and any oversized planes are released; the quantization table
        // stays in the state for the crop below.
        free_wsq_decoder_resources();
        // Room for the whole source: a box codes smaller, and the writers stop at the end anyway.
        stream_buffer.assign(static_cast<std::size_t>(length) + 1024, 0);
    }
    if (left >= right || top >= bottom) {
        report("WARNING : wsq_cropcoeff_mem : invalid box UL(%d,%d), LR(%d,%d)\n", left, top, right, bottom);
        out_crop_width = out_crop_height = -1;
        return 0;
    }
    if (left >= width || top >= height || right <= 0 || bottom <= 0) {
        report("WARNING : wsq_cropcoeff_mem : box outside image\n"
               "        UL(%d,%d), LR(%d,%d)  Image width %d height %d\n",
               left, top, right, bottom, width, height);
        out_crop_width = out_crop_height = -1;
        return 0;
    }
    // Right and bottom are clamped to the image. Left and top are clamped to 0 and then rounded
    // down, so a left of -10 becomes 0 and a left of 70 becomes 64, widening the box to the left.
    right = std::min(right, width);
    bottom = std::min(bottom, height);
    left = std::max(left, 0) / 32 * 32;
    top = std::max(top, 0) / 32 * 32;
    const std::int32_t box_width = right - left, box_height = bottom - top;

    auto& state = wsq_decoder_state();
    WaveletTree source_wavelet, origin_wavelet;
    QuantizationTree source_tree, origin_tree;
    // Three trees are built. The full image locates each subband in the coefficients, and a left x
    // top image gives the box's offset inside each subband. The box size goes into the decoder
    // state, where wsq_huffcode_1 reads it for the block sizes.
    build_wsq_trees(source_wavelet, source_tree, width, height);
    build_wsq_trees(origin_wavelet, origin_tree, left, top);
    build_wsq_trees(state.wavelet, state.subbands, box_width, box_height);
    std::vector<std::int16_t> box;
    if (auto status = wsq_crop_qdata(state.quantization, source_tree, state.subbands, origin_tree, coefficients, left,
                                     top, box_width, box_height, box))
        return status;
    std::int32_t written = 0;
    if (auto status = wsq_huffcode_1(stream_buffer.data(), static_cast<std::int32_t>(stream_buffer.size()), written,
                                     box, box_width, box_height, data, size_offset, header_length))
        return status;
    // The length and crop sizes are set only on success; the length counts the copied header plus
    // the coded box.
    out_length = written;
    out_crop_width = box_width;
    out_crop_height = box_height;
    return 0;
}

}  // namespace codec
