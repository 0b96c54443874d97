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
#include <array>
#include <cstring>
#include <limits>
#include <cstdio>
#include <memory>
#include <string>

namespace codec {

namespace {

// The symbols that stand for themselves: a run of 1 to 100 zeros, or one coefficient of -73 to 74.
struct PlainSymbol {
    std::uint8_t length = 0;  // coefficients it gives; 0 for the other symbols
    std::int8_t value = 0;    // the coefficient (0 for a run)
};
constexpr std::array<PlainSymbol, 256> plain_symbols()
{
    std::array<PlainSymbol, 256> table{};
    for (int symbol = 1; symbol <= 100; ++symbol)
        table[static_cast<std::size_t>(symbol)] = {static_cast<std::uint8_t>(symbol), 0};
    for (int symbol = 107; symbol <= 254; ++symbol)
        table[static_cast<std::size_t>(symbol)] = {1, static_cast<std::int8_t>(symbol - 180)};
    return table;
}
inline constexpr std::array<PlainSymbol, 256> kPlainSymbols = plain_symbols();

// Decoded coefficients in coding order into the int16 array of a plane.
struct CoefficientSink {
    std::int16_t* out;
    void start() const {}
    void plain(std::int64_t count, PlainSymbol symbol) const
    {
        if (symbol.length == 1)
            out[count] = symbol.value;
        else
            zeros(count, symbol.length);
    }
    void value(std::int64_t count, std::int16_t v) const { out[count] = v; }
    void zeros(std::int64_t count, std::int64_t n) const { std::fill(out + count, out + count + n, std::int16_t{0}); }
};

// A stream whose quantization table is not fixed before the first block: decoded again in two passes.
inline constexpr std::int32_t kTwoPasses = std::numeric_limits<std::int32_t>::min();

template <typename Sink>
std::int32_t decode_blocks(Sink& sink, std::size_t size, WsqDecoderState& state, ByteCursor& cursor,
                           std::int64_t& count, bool quantization_fixed);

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
    const auto table = [&](std::uint16_t marker, ByteCursor& at) -> std::int32_t {
        if (marker == kSofWsq)
            return kWalkDone;
        if (auto status = getc_table_wsq(marker, state.transform, state.quantization, state.huffman, at))
            return status;
        if (facts) {
            facts->saw_transform |= marker == kDttWsq;
            facts->saw_quantization |= marker == kDqtWsq;
        }
        return kNextSegment;
    };
    if (auto status = walk_wsq_segments(cursor, wsq_markers(kTablesOrFrameWsq), table))
        return status;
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
    CoefficientSink sink{coefficients};
    const std::int32_t status = decode_blocks(sink, size, state, cursor, count, false);
    // Coefficients the stream never reached are zeros.
    if (count < static_cast<std::int64_t>(size))
        std::fill(coefficients + count, coefficients + size, std::int16_t{0});
    return status;
}

namespace {

// The table segments before a block (DTT, DQT, DHT, DRT and comments may come between blocks), up
// to its SOB marker.
std::int32_t read_tables_before_block(std::uint16_t& marker, WsqDecoderState& state, ByteCursor& cursor,
                                      bool quantization_fixed)
{
    while (marker != kSobWsq) {
        if (quantization_fixed && marker == kDqtWsq)
            return kTwoPasses;
        if (auto status = getc_table_wsq(marker, state.transform, state.quantization, state.huffman, cursor))
            return status;
        if (auto status = getc_marker_wsq(marker, kTablesOrBlockWsq, cursor))
            return status;
    }
    return 0;
}

// Sub-bands quantized with a bin width of 0 are not coded: their coefficients do not count
// towards what the data may fill.
std::int64_t uncoded_coefficients(const WsqQuantizationTable& quantization, const QuantizationTree& subbands)
{
    std::int64_t uncoded = 0;
    for (int k = 0; k < kNumSubbands; ++k)
        if (quantization.q[k] == 0.0f)
            uncoded += std::int64_t{subbands[k].lenx} * subbands[k].leny;
    return uncoded;
}

std::int64_t uncoded_coefficients(const WsqDecoderState& state)
{
    return uncoded_coefficients(state.quantization, state.subbands);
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
    if (auto status = build_decode_table(out_table, slot.counts.data(), slot.values.data(), kMaxHuffmanCounts))
        return status;
    out_slot = &slot;
    return 0;
}

// The entropy-coded data of one block into the sink from coefficient `count` on, never past
// `largest` coefficients, up to the marker that ends it (returned in `marker`); restart markers
// inside the data are passed over.
template <typename Sink>
std::int32_t decode_block_data(Sink& sink, std::int64_t& count, std::int64_t largest, const HuffmanDecodeTable& table,
                               const std::uint8_t* values, ByteCursor& cursor, std::uint16_t& marker)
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
        // The common symbols first, the rest (and every fault) as below.
        if (symbol >= 0) {
            const PlainSymbol plain = kPlainSymbols[static_cast<std::size_t>(symbol)];
            if (plain.length != 0 && count + plain.length <= largest) {
                sink.plain(count, plain);
                count += plain.length;
                continue;
            }
        }
        std::uint32_t bits = 0;
        // A plain symbol gets here only when it would run past the image.
        if (symbol >= 107 && symbol <= 254) {
            return past_image(1);
        } else if (symbol >= 1 && symbol <= 100) {
            return past_image(2);
        } else if (symbol < 0) {
            if (is_restart_marker(met)) {
                reader.resume_after_restart();
                continue;
            }
            marker = met;
            return 0;
        } else if (symbol >= 101 && symbol <= 104) {
            const int size = symbol <= 102 ? 8 : 16;
            if (auto status = reader.getc_nextbits_wsq(bits, met, size))
                return status;
            if (count + 1 > largest)
                return past_image(1);
            const auto magnitude = static_cast<std::int32_t>(bits);
            // A 16-bit magnitude of 32768 or more has no int16 value of its own; it wraps as the
            // standard's decoders store it.
            sink.value(count++, static_cast<std::int16_t>(symbol % 2 ? magnitude : -magnitude));
        } else if (symbol == 105 || symbol == 106) {
            if (auto status = reader.getc_nextbits_wsq(bits, met, symbol == 105 ? 8 : 16))
                return status;
            if (count + bits > largest)
                return past_image(symbol == 105 ? 3 : 4);
            sink.zeros(count, bits);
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

// With `quantization_fixed` the sink takes the quantization table in force at the first block
// (sink.start()): kTwoPasses when there is none then, or when a later segment redefines it.
template <typename Sink>
std::int32_t decode_blocks(Sink& sink, std::size_t size, WsqDecoderState& state, ByteCursor& cursor,
                           std::int64_t& count, bool quantization_fixed)
{
    std::uint16_t marker = 0;
    if (auto status = getc_marker_wsq(marker, kTablesOrBlockWsq, cursor))
        return status;
    std::int64_t largest = std::min(std::int64_t{state.frame.width} * state.frame.height, static_cast<std::int64_t>(size));
    bool zero_bins_removed = false;
    for (int block = 1; marker != kEoiWsq; ++block) {
        if (auto status = read_tables_before_block(marker, state, cursor, quantization_fixed && block > 1))
            return status;
        if (quantization_fixed && block == 1) {
            if (!state.quantization.defined)
                return kTwoPasses;
            sink.start();
        }
        if (state.quantization.defined && !zero_bins_removed) {
            largest -= uncoded_coefficients(state);
            zero_bins_removed = true;
        }
        HuffmanDecodeTable table;
        const WsqHuffmanSlot* slot = nullptr;
        if (auto status = block_decode_table(table, slot, state, cursor))
            return status;
        if (auto status = decode_block_data(sink, count, largest, table, slot->values.data(), cursor, marker))
            return status;
        if (block == 3) {
            if (auto status = skip_comments_after_last_block(marker, cursor))
                return status;
        }
    }
    return 0;
}

// Decoded coefficients written straight into the plane as the samples unquantize makes of them,
// subband by subband in coding order; the subbands that are not coded are zeros. Coefficients
// beyond the coded subbands (a stream may code more than they hold) are dropped.
class PlaneSink {
public:
    PlaneSink(float* plane, std::int32_t width, const WsqQuantizationTable& table, const QuantizationTree& subbands)
        : plane_(plane), width_(width), table_(table), subbands_(subbands)
    {
    }
    void start()
    {
        for (int k = 0; k < kNumSubbands; ++k) {
            if (SubbandUnquantizer::coded(table_, k))
                continue;
            const SubbandNode& band = subbands_[k];
            for (std::int32_t row = 0; row < band.leny; ++row) {
                float* line = plane_ + static_cast<std::ptrdiff_t>(band.y + row) * width_ + band.x;
                std::fill(line, line + band.lenx, 0.0f);
            }
        }
        next_band();
    }
    void small(std::int64_t, std::int32_t v) { put(value_.small(v)); }
    // Without a branch on the kind of symbol while the row has room: a vector of zeros, then the
    // coefficient (zero for a run) over its first sample. What the zeros write past the symbol
    // is rewritten by the coefficients that follow (every sample of a coded subband is written,
    // those the stream never reaches by finish()).
    void plain(std::int64_t count, PlainSymbol symbol)
    {
        constexpr std::int32_t kVector = 16;
        if (symbol.length <= kVector && left_ > kVector) {
            std::memset(at_, 0, kVector * sizeof(float));
            *at_ = value_.small(symbol.value);
            at_ += symbol.length;
            left_ -= symbol.length;
            return;
        }
        if (symbol.length == 1)
            small(count, symbol.value);
        else
            zeros(count, symbol.length);
    }
    void value(std::int64_t, std::int16_t v) { put(value_(v)); }
    void zeros(std::int64_t, std::int64_t n)
    {
        while (n > 0) {
            const std::int64_t part = std::min<std::int64_t>(n, left_);
            std::fill(at_, at_ + part, 0.0f);
            at_ += part;
            left_ -= static_cast<std::int32_t>(part);
            n -= part;
            if (left_ == 0)
                next_row();
        }
    }
    bool started() const { return band_ >= 0; }
    // Coefficients the stream never reached are zeros.
    void finish()
    {
        while (band_ < kNumSubbands)
            zeros(0, left_);
    }

private:
    void put(float sample)
    {
        *at_++ = sample;
        if (--left_ == 0)
            next_row();
    }
    void next_row()
    {
        if (band_ < kNumSubbands && ++row_ < subbands_[band_].leny) {
            start_row();
            return;
        }
        next_band();
    }
    void next_band()
    {
        for (++band_; band_ < kNumSubbands; ++band_) {
            const SubbandNode& band = subbands_[band_];
            if (SubbandUnquantizer::coded(table_, band_) && band.lenx > 0 && band.leny > 0) {
                value_.set(table_, band_);
                row_ = 0;
                start_row();
                return;
            }
        }
        at_ = dropped_.data();
        left_ = static_cast<std::int32_t>(dropped_.size());
    }
    void start_row()
    {
        const SubbandNode& band = subbands_[band_];
        at_ = plane_ + static_cast<std::ptrdiff_t>(band.y + row_) * width_ + band.x;
        left_ = band.lenx;
    }

    float* plane_;
    std::int32_t width_;
    const WsqQuantizationTable& table_;
    const QuantizationTree& subbands_;
    int band_ = -1;
    std::int32_t row_ = 0;
    float* at_ = nullptr;
    std::int32_t left_ = 0;
    SubbandUnquantizer value_;
    std::array<float, 256> dropped_{};
};

}  // namespace

std::int32_t wsq_decode_mem(std::vector<std::uint8_t>& out_pixels, std::int32_t& out_width, std::int32_t& out_height,
                            std::int32_t& out_depth, std::int32_t& out_ppi, std::int32_t& out_lossy,
                            std::int32_t& out_encoder, std::int32_t& out_software, const std::uint8_t* data,
                            std::int32_t length)
{
    return wsq_decode_mem(wsq_decoder_state(), out_pixels, out_width, out_height, out_depth, out_ppi, out_lossy,
                          out_encoder, out_software, data, length);
}

namespace {

// A work plane of at least n samples; false when there is no memory for it.
template <typename T>
bool grow(WorkPlane<T>& plane, std::size_t n)
{
    try {
        grow_work_plane(plane, n);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// One decode; with `one_pass` the coefficients go straight into the plane (kTwoPasses when the
// stream does not allow it, before anything was reported).
std::int32_t decode_picture(WsqDecoderState& state, std::vector<std::uint8_t>& out_pixels, const std::uint8_t* data,
                            std::int32_t length, std::int32_t& out_ppi, bool one_pass)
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
    if (auto status = check_frame_fits_data(state, cursor))
        return result(status);

    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    if (one_pass) {
        if (!grow(state.plane, pixels))
            return result(kTwoPasses);
        PlaneSink sink(state.plane.data(), width, state.quantization, state.subbands);
        std::int64_t count = 0;
        if (auto status = decode_blocks(sink, pixels, state, cursor, count, true))
            return result(status);
        // No block at all: the two passes give what such a stream gives.
        if (!sink.started())
            return result(kTwoPasses);
        sink.finish();
    } else {
        if (!grow(state.coefficients, pixels)) {
            report("ERROR: wsq_decode_mem : malloc : qdata1\n");
            return result(-20);
        }
        if (auto status = huffman_decode_data_mem(state.coefficients.data(), pixels, state, cursor))
            return result(status);
        if (!grow(state.plane, pixels)) {
            report("ERROR : unquantize : calloc : fip\n");
            return result(-91);
        }
        if (auto status = unquantize(state.plane.data(), state.quantization, state.subbands,
                                     state.coefficients.data(), width, height))
            return result(status);
    }
    float* plane = state.plane.data();
    if (auto status = wsq_reconstruct(plane, width, height, state.wavelet, state.transform, state.scratch))
        return result(status);
    // Into the caller's vector, whose memory a run of decodes keeps.
    try {
        out_pixels.resize(pixels);
    } catch (const std::bad_alloc&) {
        report("ERROR: wsq_decode_mem : malloc : cdata\n");
        return result(-21);
    }
    conv_flt_2_img(out_pixels.data(), plane, width, height, state.frame.m_shift, state.frame.r_scale);
    free_wsq_decoder_resources(state);
    out_ppi = ppi;
    return 0;
}

}  // namespace

std::int32_t wsq_decode_mem(WsqDecoderState& state, std::vector<std::uint8_t>& out_pixels, std::int32_t& out_width,
                            std::int32_t& out_height, std::int32_t& out_depth, std::int32_t& out_ppi,
                            std::int32_t& out_lossy, std::int32_t& out_encoder, std::int32_t& out_software,
                            const std::uint8_t* data, std::int32_t length)
{
    std::int32_t ppi = -1;
    std::int32_t status = decode_picture(state, out_pixels, data, length, ppi, true);
    if (status == kTwoPasses)
        status = decode_picture(state, out_pixels, data, length, ppi, false);
    if (status != 0)
        return status;
    out_width = state.frame.width;
    out_height = state.frame.height;
    out_depth = 8;
    out_ppi = ppi;
    out_lossy = 1;
    out_encoder = state.frame.encoder;
    out_software = state.frame.software;
    return 0;
}

namespace {

// Every Huffman code takes at least one bit, and the symbol that codes the most coefficients for
// its bits is the long zero run (symbol 106: up to 65,535 zeros in a code of at least one bit and
// 16 bits of count). So a bit of coded data stands for at most 65,535 / 17 = 3,855 coefficients,
// whatever the stream's tables; no other symbol comes near (a run of 100 in one bit).
constexpr std::int64_t kMostCoefficientsPerBit = 3855;

// A segment's length field and content passed over; false when it runs past the data.
bool skip_segment(ByteCursor& cursor)
{
    std::uint16_t length = 0;
    return cursor.read_be16(length) && length >= 2 && cursor.skip(length - 2u);
}

}  // namespace

std::int32_t check_frame_fits_data(const WsqDecoderState& state, ByteCursor cursor)
{
    // The segments after the frame header as the decoder meets them, without a word: the bytes of
    // every block's coded data, and the quantization table in force at the first block that has
    // one (the decoder leaves out the subbands it does not code from then on). What this walk
    // cannot read counts as coded data to the end, where the decode itself will fail.
    WsqQuantizationTable quantization = state.quantization;
    std::int64_t coded_bytes = 0;
    std::int64_t uncoded = -1;
    for (;;) {
        std::uint16_t marker = 0;
        if (!cursor.read_be16(marker) || marker == kEoiWsq)
            break;
        bool read = true;
        if (marker == kSobWsq) {
            if (uncoded < 0 && quantization.defined)
                uncoded = uncoded_coefficients(quantization, state.subbands);
            read = skip_segment(cursor);
            if (read) {
                std::size_t bit_bytes = 0;
                skip_coded_data(cursor, bit_bytes);
                coded_bytes += static_cast<std::int64_t>(bit_bytes);
            }
        } else if (marker == kDqtWsq) {
            // Its only faults are a length other than 389 and a short segment.
            std::uint16_t length = 0;
            ByteCursor peek = cursor;
            read = peek.read_be16(length) && length == 389 && peek.remaining() >= 387 &&
                   getc_quantization_table(quantization, cursor) == 0;
        } else {
            read = skip_segment(cursor);
        }
        if (!read) {
            coded_bytes += static_cast<std::int64_t>(cursor.remaining());
            break;
        }
    }
    const std::int64_t frame = std::int64_t{state.frame.width} * state.frame.height;
    const std::int64_t needed = frame - std::max<std::int64_t>(uncoded, 0);
    if (needed <= coded_bytes * 8 * kMostCoefficientsPerBit)
        return 0;
    report("ERROR : wsq_decode_mem : frame of %d x %d pixels is too large for its %lld bytes of coded data\n",
           state.frame.width, state.frame.height, static_cast<long long>(coded_bytes));
    return -103;
}

std::int32_t wsq_frame_info(const std::uint8_t* data, std::int32_t length, std::int32_t& out_width,
                            std::int32_t& out_height, double& out_r_scale, double& out_m_shift)
{
    ByteCursor cursor(data, length > 0 ? static_cast<std::size_t>(length) : 0);
    const auto skip = [](std::uint16_t marker, ByteCursor& at) {
        return marker == kSofWsq ? kWalkDone : getc_skip_marker_segment(marker, at);
    };
    if (auto status = walk_wsq_segments(cursor, wsq_markers(kTablesOrFrameWsq), skip))
        return status;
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
