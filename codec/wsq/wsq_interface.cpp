/*
 * Public WSQ entry points: encode into a caller's vector, decode into pixels with size, ppi and
 * comment, and read the frame size without decoding. The forms without a state use the module-wide
 * decoder state, and they record the outcome in codec_settings: the encoder and software numbers
 * of the last decode and whether an encode or a decode has ever succeeded. The comment is found by
 * a separate walk over the input bytes once the decode or header read has succeeded, so it does
 * not depend on the decoder's own parsing.
 */
#include "codec/wsq/wsq.h"

#include "codec/codec_settings.h"
#include "codec/markers/comment_segments.h"
#include "codec/wsq/wsq_stream.h"

namespace codec {

namespace {

// The text of the last comment segment before the first block. Past the first marker after SOI, a
// failing read ends the scan quietly; what was found so far stands.
std::int32_t last_comment_before_first_block(const std::uint8_t* data, std::int32_t length,
                                             std::optional<std::string>& out_comment)
{
    // A negative length yields an empty cursor, so the first marker read fails.
    ByteCursor cursor(data, length > 0 ? static_cast<std::size_t>(length) : 0);
    bool first = true;
    // Only the first marker read can fail the scan with its own status; any later read failure
    // becomes kWalkDone, so a stream broken past the start still gives the comments found so far.
    const auto next = [&first](std::uint16_t& marker, ByteCursor& at) {
        const std::int32_t status = getc_marker_wsq(marker, kAnyWsq, at);
        const bool quiet = !first;
        first = false;
        return status != 0 && quiet ? kWalkDone : status;
    };
    const auto comment = [&out_comment](std::uint16_t marker, ByteCursor& at) -> std::int32_t {
        // A block, SOI or EOI ends the scan. Other segments are skipped by their length, and a
        // failed skip or comment read also ends it without error.
        if (marker == kSobWsq || marker == kSoiWsq || marker == kEoiWsq)
            return kWalkDone;
        if (marker != kComWsq)
            return getc_skip_marker_segment(marker, at) == 0 ? kNextSegment : kWalkDone;
        std::string text;
        if (getc_comment(text, at) != 0)
            return kWalkDone;
        // Each comment replaces the one before, so the last comment before the first block wins.
        out_comment = std::move(text);
        return kNextSegment;
    };
    return walk_wsq_segments(cursor, next, comment);
}

}  // namespace

std::int32_t wsq_encode_image(const std::uint8_t* pixels, std::int32_t width, std::int32_t height, double bitrate,
                              std::int32_t ppi, const char* comment, std::vector<std::uint8_t>& out_data,
                              std::int32_t& out_length)
{
    auto& settings = codec_settings();
    // Once any encode has succeeded, the vector is emptied before each later encode, so a failing
    // encode then leaves it empty. Before that first success, a failure leaves it as passed in.
    if (settings.wsq_encode_succeeded_once)
        out_data.clear();
    const std::int32_t status =
        wsq_encode_1(out_data, out_length, static_cast<float>(bitrate), pixels, width, height, 8, ppi, comment);
    if (status == 0)
        settings.wsq_encode_succeeded_once = true;
    return status;
}

std::int32_t wsq_decode_image(const std::uint8_t* data, std::int32_t length, std::vector<std::uint8_t>& out_pixels,
                              std::int32_t& out_width, std::int32_t& out_height, std::int32_t& out_ppi,
                              std::optional<std::string>& out_comment)
{
    WsqDecodeFacts facts;
    // Facts are noted even when decoding fails; they were reset, so the stored encoder and
    // software numbers become 0.
    const std::int32_t status = wsq_decode_image(wsq_decoder_state(), facts, data, length, out_pixels, out_width,
                                                 out_height, out_ppi, out_comment);
    note_wsq_decode(facts);
    return status;
}

std::int32_t wsq_decode_image(WsqDecoderState& state, WsqDecodeFacts& out_facts, const std::uint8_t* data,
                              std::int32_t length, std::vector<std::uint8_t>& out_pixels, std::int32_t& out_width,
                              std::int32_t& out_height, std::int32_t& out_ppi, std::optional<std::string>& out_comment)
{
    // Reset first so a failing decode reports zero numbers and no success.
    out_facts = WsqDecodeFacts{};
    // out_pixels is not emptied first: the decode writes every byte, so the room it holds from an
    // earlier picture needs no zeroing. A failure empties it.
    // A comment of an earlier image must never pass as this one's.
    out_comment.reset();
    std::int32_t depth = 0, lossy = 0, encoder = 0, software = 0;
    const std::int32_t status = wsq_decode_mem(state, out_pixels, out_width, out_height, depth, out_ppi, lossy,
                                               encoder, software, data, length);
    if (status != 0) {
        // On failure the outputs read as "nothing": no pixels, zero size and a ppi of -1 for
        // unknown.
        out_pixels.clear();
        out_width = out_height = 0;
        out_ppi = -1;
        return status;
    }
    out_facts.encoder = encoder;
    out_facts.software = software;
    if (auto scan = last_comment_before_first_block(data, length, out_comment))
        return scan;
    out_facts.succeeded = true;
    // Success is 1 here, unlike the 0 of the inner decode.
    return 1;
}

void note_wsq_decode(const WsqDecodeFacts& facts)
{
    auto& settings = codec_settings();
    settings.last_wsq_encoder_number = facts.encoder;
    settings.last_wsq_software_number = facts.software;
    if (facts.succeeded)
        settings.wsq_decode_succeeded_once = true;
}

std::int32_t wsq_read_info(const std::uint8_t* data, std::int32_t length, std::int32_t& out_width,
                           std::int32_t& out_height, std::int32_t& out_ppi, std::optional<std::string>& out_comment)
{
    // Shared failure path: clears the size and sets ppi to unknown before passing the status on.
    auto fail = [&](std::int32_t status) {
        out_width = out_height = 0;
        out_ppi = -1;
        return status;
    };
    out_comment.reset();
    ByteCursor cursor(data, data && length > 0 ? static_cast<std::size_t>(length) : 0);
    // Each table segment before SOF is parsed quietly. SOF ends the walk with the cursor at the
    // frame header's length field, where getc_frame_header_wsq expects it.
    const auto table = [](std::uint16_t marker, ByteCursor& at) {
        return marker == kSofWsq ? kWalkDone : getc_table_wsq_quiet(marker, at);
    };
    if (auto status = walk_wsq_segments(cursor, getc_marker_wsq_quiet, table))
        return fail(status);
    WsqFrameHeader header;
    if (auto status = getc_frame_header_wsq(header, cursor))
        return fail(status);
    out_width = header.width;
    out_height = header.height;
    // This probe never reads a ppi; it always reports -1.
    out_ppi = -1;
    if (auto status = last_comment_before_first_block(data, length, out_comment))
        return status;
    return 1;
}

}  // namespace codec
