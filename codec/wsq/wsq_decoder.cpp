#include "codec/wsq/wsq_decoder.h"

#include "codec/diagnostics.h"
#include "codec/markers/byte_stream.h"
#include "codec/checked_size.h"
#include "codec/markers/comment_segments.h"
#include "codec/markers/huffman.h"
#include "codec/wsq/quantization.h"
#include "codec/wsq/wavelet.h"
#include "codec/wsq/wsq.h"
#include "codec/wsq/wsq_stream.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

namespace codec {

namespace {

std::int32_t decode_blocks(std::int16_t* coefficients, std::size_t size, WsqDecoderState& state, ByteCursor& cursor,
                           std::int64_t& count);

// Past-the-image message of the coefficient decoder, by the place that found it.
std::int32_t past_image(int place)
{
    report("ERROR : huffman_decode_data_mem [%d]: Decoded data extends past image buffer. Encoded data appears "
           "corrupt or non-standard.\n",
           place);
    return -51;
}

}  // namespace

std::int32_t read_wsq_header(WsqDecoderState& state, ByteCursor& cursor, WsqHeaderFacts* facts)
{
    std::uint16_t marker = 0;
    if (auto status = getc_marker_wsq(marker, kSoiWsq, cursor))
        return status;
    if (auto status = getc_marker_wsq(marker, kTablesOrFrameWsq, cursor))
        return status;
    while (marker != kSofWsq) {
        if (auto status = getc_table_wsq(marker, state.transform, state.quantization, state.huffman, cursor))
            return status;
        if (facts) {
            facts->saw_transform |= marker == kDttWsq;
            facts->saw_quantization |= marker == kDqtWsq;
        }
        if (auto status = getc_marker_wsq(marker, kTablesOrFrameWsq, cursor))
            return status;
    }
    if (facts)
        facts->size_offset = static_cast<std::int32_t>(cursor.position() + 4);
    if (auto status = getc_frame_header_wsq(state.frame, cursor))
        return status;
    if (state.frame.width > kMaxWsqSide || state.frame.height > kMaxWsqSide ||
        !image_byte_count(state.frame.width, state.frame.height, 1, kMaxWsqPixels)) {
        report("ERROR : wsq_decode_mem : frame of %d x %d pixels is too large\n", state.frame.width,
                     state.frame.height);
        return -103;
    }
    return 0;
}

void init_wsq_decoder_resources(WsqDecoderState& state)
{
    state.transform = WsqTransformTable{};
    state.quantization.defined = false;
    for (auto& slot : state.huffman)
        slot.defined = false;
    state.frame = WsqFrameHeader{};
}

void init_wsq_decoder_resources() { init_wsq_decoder_resources(wsq_decoder_state()); }

void free_wsq_decoder_resources(WsqDecoderState& state)
{
    state.transform.lofilt = {};
    state.transform.hifilt = {};
    // Planes of a print are kept for the next decode; those of a huge frame are not.
    constexpr std::size_t kKeptPlaneSamples = std::size_t{1} << 24;
    if (state.plane.size() > kKeptPlaneSamples) {
        state.coefficients = {};
        state.plane = {};
        state.scratch = {};
    }
}

void free_wsq_decoder_resources() { free_wsq_decoder_resources(wsq_decoder_state()); }

std::int32_t huffman_decode_data_mem(std::int16_t* coefficients, std::size_t size, WsqDecoderState& state,
                                     ByteCursor& cursor)
{
    std::int64_t count = 0;
    const std::int32_t status = decode_blocks(coefficients, size, state, cursor, count);
    // Coefficients the stream never reached are zeros.
    if (count < static_cast<std::int64_t>(size))
        std::fill(coefficients + count, coefficients + size, std::int16_t{0});
    return status;
}

namespace {

// The table segments before a block (DTT, DQT, DHT, DRT and comments may come between blocks), up
// to its SOB marker.
std::int32_t read_tables_before_block(std::uint16_t& marker, WsqDecoderState& state, ByteCursor& cursor)
{
    while (marker != kSobWsq) {
        if (auto status = getc_table_wsq(marker, state.transform, state.quantization, state.huffman, cursor))
            return status;
        if (auto status = getc_marker_wsq(marker, kTablesOrBlockWsq, cursor))
            return status;
    }
    return 0;
}

// Sub-bands quantized with a bin width of 0 are not coded: their coefficients do not count
// towards what the data may fill.
std::int64_t uncoded_coefficients(const WsqDecoderState& state)
{
    std::int64_t uncoded = 0;
    for (int k = 0; k < kNumSubbands; ++k)
        if (state.quantization.q[k] == 0.0f)
            uncoded += std::int64_t{state.subbands[k].lenx} * state.subbands[k].leny;
    return uncoded;
}

// The block header and the decode table of the Huffman table it names; -51 when that table was
// never defined.
std::int32_t block_decode_table(HuffmanDecodeTable& out_table, const WsqHuffmanSlot*& out_slot,
                                const WsqDecoderState& state, ByteCursor& cursor)
{
    std::uint8_t table_id = 0;
    if (auto status = getc_block_header(table_id, cursor))
        return status;
    if (table_id >= kMaxHuffmanSlots || !state.huffman[table_id].defined) {
        report("ERROR : huffman_decode_data_mem : huffman table {%d} undefined.\n", table_id);
        return -51;
    }
    const WsqHuffmanSlot& slot = state.huffman[table_id];
    std::vector<HuffCode> list;
    std::int32_t codes = 0;
    if (auto status = build_huffsizes(list, codes, slot.counts.data(), kMaxHuffmanCounts))
        return status;
    assign_huffman_codes(list);
    build_huffman_decode_table(list, out_table, slot.counts.data());
    build_huffman_fast_lookup(list, codes, slot.values.data(), out_table);
    out_slot = &slot;
    return 0;
}

// The entropy-coded data of one block into out[count...], never past `largest` coefficients, up to
// the marker that ends it (returned in `marker`); restart markers inside the data are passed over.
std::int32_t decode_block_data(std::int16_t* out, std::int64_t& count, std::int64_t largest,
                               const HuffmanDecodeTable& table, const std::uint8_t* values, ByteCursor& cursor,
                               std::uint16_t& marker)
{
    WsqBitReader reader(cursor);
    for (;;) {
        if (count > largest)
            return past_image(1);
        std::int32_t symbol = 0;
        std::uint16_t met = 0;
        if (!reader.decode_fast(symbol, table)) {
            if (auto status = decode_huffman_symbol(symbol, table, values, reader, met))
                return status;
        }
        if (symbol < 0) {
            if (is_restart_marker(met)) {
                reader.resume_after_restart();
                continue;
            }
            marker = met;
            return 0;
        }
        std::uint32_t bits = 0;
        if (symbol >= 1 && symbol <= 100) {
            if (count + symbol > largest)
                return past_image(2);
            std::fill(out + count, out + count + symbol, std::int16_t{0});
            count += symbol;
        } else if (symbol >= 107 && symbol <= 254) {
            if (count + 1 > largest)
                return past_image(1);
            out[count++] = static_cast<std::int16_t>(symbol - 180);
        } else if (symbol >= 101 && symbol <= 104) {
            const int size = symbol <= 102 ? 8 : 16;
            if (auto status = reader.getc_nextbits_wsq(bits, met, size))
                return status;
            if (count + 1 > largest)
                return past_image(1);
            const auto magnitude = static_cast<std::int32_t>(bits);
            // A 16-bit magnitude of 32768 or more has no int16 value of its own; it wraps as the
            // standard's decoders store it.
            out[count++] = static_cast<std::int16_t>(symbol % 2 ? magnitude : -magnitude);
        } else if (symbol == 105 || symbol == 106) {
            if (auto status = reader.getc_nextbits_wsq(bits, met, symbol == 105 ? 8 : 16))
                return status;
            if (count + bits > largest)
                return past_image(symbol == 105 ? 3 : 4);
            std::fill(out + count, out + count + bits, std::int16_t{0});
            count += bits;
        } else {
            report("ERROR: huffman_decode_data_mem : Invalid code %d (%x).\n", symbol, symbol);
            return -52;
        }
    }
}

// Comment segments after the third (last) block, up to the end of the image.
std::int32_t skip_comments_after_last_block(std::uint16_t& marker, ByteCursor& cursor)
{
    while (marker == kComWsq) {
        std::string dropped;
        if (auto status = getc_comment(dropped, cursor))
            return status;
        if (auto status = getc_marker_wsq(marker, kAnyWsq, cursor))
            return status;
    }
    return 0;
}

std::int32_t decode_blocks(std::int16_t* coefficients, std::size_t size, WsqDecoderState& state, ByteCursor& cursor,
                           std::int64_t& count)
{
    std::uint16_t marker = 0;
    if (auto status = getc_marker_wsq(marker, kTablesOrBlockWsq, cursor))
        return status;
    std::int64_t largest = std::min(std::int64_t{state.frame.width} * state.frame.height, static_cast<std::int64_t>(size));
    bool zero_bins_removed = false;
    for (int block = 1; marker != kEoiWsq; ++block) {
        if (auto status = read_tables_before_block(marker, state, cursor))
            return status;
        if (state.quantization.defined && !zero_bins_removed) {
            largest -= uncoded_coefficients(state);
            zero_bins_removed = true;
        }
        HuffmanDecodeTable table;
        const WsqHuffmanSlot* slot = nullptr;
        if (auto status = block_decode_table(table, slot, state, cursor))
            return status;
        if (auto status = decode_block_data(coefficients, count, largest, table, slot->values.data(), cursor, marker))
            return status;
        if (block == 3) {
            if (auto status = skip_comments_after_last_block(marker, cursor))
                return status;
        }
    }
    return 0;
}

}  // namespace

std::int32_t wsq_decode_mem(std::vector<std::uint8_t>& out_pixels, std::int32_t& out_width, std::int32_t& out_height,
                            std::int32_t& out_depth, std::int32_t& out_ppi, std::int32_t& out_lossy,
                            std::int32_t& out_encoder, std::int32_t& out_software, const std::uint8_t* data,
                            std::int32_t length)
{
    return wsq_decode_mem(wsq_decoder_state(), out_pixels, out_width, out_height, out_depth, out_ppi, out_lossy,
                          out_encoder, out_software, data, length);
}

std::int32_t wsq_decode_mem(WsqDecoderState& state, std::vector<std::uint8_t>& out_pixels, std::int32_t& out_width,
                            std::int32_t& out_height, std::int32_t& out_depth, std::int32_t& out_ppi,
                            std::int32_t& out_lossy, std::int32_t& out_encoder, std::int32_t& out_software,
                            const std::uint8_t* data, std::int32_t length)
{
    init_wsq_decoder_resources(state);
    auto result = [&state](std::int32_t status) {
        free_wsq_decoder_resources(state);
        return status;
    };
    if (!data || length <= 0) {
        report("ERROR : getc_bytes : premature End Of Buffer\n");
        return result(-40);
    }
    ByteCursor cursor(data, static_cast<std::size_t>(length));
    if (auto status = read_wsq_header(state, cursor, nullptr))
        return result(status);
    const std::int32_t width = state.frame.width;
    const std::int32_t height = state.frame.height;
    std::int32_t ppi = -1;
    getc_ppi_wsq(ppi, data, length);
    build_wsq_trees(state.wavelet, state.subbands, width, height);

    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    try {
        if (state.coefficients.size() < pixels)
            state.coefficients.resize(pixels);
    } catch (const std::bad_alloc&) {
        report("ERROR: wsq_decode_mem : malloc : qdata1\n");
        return result(-20);
    }
    if (auto status = huffman_decode_data_mem(state.coefficients.data(), pixels, state, cursor))
        return result(status);
    try {
        if (state.plane.size() < pixels)
            state.plane.resize(pixels);
    } catch (const std::bad_alloc&) {
        report("ERROR : unquantize : calloc : fip\n");
        return result(-91);
    }
    float* plane = state.plane.data();
    if (auto status = unquantize(plane, state.quantization, state.subbands, state.coefficients.data(), width, height))
        return result(status);
    if (auto status = wsq_reconstruct(plane, width, height, state.wavelet, state.transform, state.scratch))
        return result(status);
    std::vector<std::uint8_t> image;
    try {
        image.resize(pixels);
    } catch (const std::bad_alloc&) {
        report("ERROR: wsq_decode_mem : malloc : cdata\n");
        return result(-21);
    }
    conv_flt_2_img(image.data(), plane, width, height, state.frame.m_shift, state.frame.r_scale);
    free_wsq_decoder_resources(state);
    out_pixels.swap(image);
    out_width = width;
    out_height = height;
    out_depth = 8;
    out_ppi = ppi;
    out_lossy = 1;
    out_encoder = state.frame.encoder;
    out_software = state.frame.software;
    return 0;
}

std::int32_t wsq_frame_info(const std::uint8_t* data, std::int32_t length, std::int32_t& out_width,
                            std::int32_t& out_height, double& out_r_scale, double& out_m_shift)
{
    ByteCursor cursor(data, length > 0 ? static_cast<std::size_t>(length) : 0);
    std::uint16_t marker = 0;
    if (auto status = getc_marker_wsq(marker, kSoiWsq, cursor))
        return status;
    if (auto status = getc_marker_wsq(marker, kTablesOrFrameWsq, cursor))
        return status;
    while (marker != kSofWsq) {
        if (auto status = getc_skip_marker_segment(marker, cursor))
            return status;
        if (auto status = getc_marker_wsq(marker, kTablesOrFrameWsq, cursor))
            return status;
    }
    WsqFrameHeader header;
    if (auto status = getc_frame_header_wsq(header, cursor))
        return status;
    out_width = header.width;
    out_height = header.height;
    out_r_scale = header.r_scale;
    out_m_shift = header.m_shift;
    return 0;
}

}  // namespace codec
