#pragma once
// WSQ decoder internals (the entry points are in wsq.h).

#include "codec/byte_cursor.h"
#include "codec/size_limits.h"
#include "codec/wsq/wsq_types.h"

#include <cstdint>
#include <vector>

namespace codec {

// What a header read saw besides the frame.
struct WsqHeaderFacts {
    bool saw_transform = false;
    bool saw_quantization = false;
    std::int32_t size_offset = 0;  // stream offset of the frame's height field
};

// SOI, the tables and comments before SOF, and the frame header, into the decoder state. -103 a
// frame too large to decode.
std::int32_t read_wsq_header(WsqDecoderState& state, ByteCursor& cursor, WsqHeaderFacts* facts);

// Whether the blocks after the frame header (the cursor stands just past it, the trees are built)
// can code the frame's coefficients at all: 0, or -103 for a frame larger than the most its coded
// bytes can stand for, refused before anything is allocated for it. A stream that ends its blocks
// early still decodes with the rest as zeros; this refuses only what no stream of those bytes
// could cover.
std::int32_t check_frame_fits_data(const WsqDecoderState& state, ByteCursor cursor);

// Tables back to undefined before a decode; after it, the filters and the planes of a huge frame
// are let go. The forms without a state work on the module-wide one.
void init_wsq_decoder_resources(WsqDecoderState& state);
void free_wsq_decoder_resources(WsqDecoderState& state);
void init_wsq_decoder_resources();
void free_wsq_decoder_resources();

// Entropy-coded blocks from the first marker after SOF up to EOI, into `coefficients` (`size`
// values, at least the frame's pixel count); the values the stream does not reach are zeros.
std::int32_t huffman_decode_data_mem(std::int16_t* coefficients, std::size_t size, WsqDecoderState& state,
                                     ByteCursor& cursor);

// Frame header only: width, height, r_scale and m_shift. Leaves the decoder state alone.
std::int32_t wsq_frame_info(const std::uint8_t* data, std::int32_t length, std::int32_t& out_width,
                            std::int32_t& out_height, double& out_r_scale, double& out_m_shift);

}  // namespace codec
