#pragma once
// The ways a record's stored image bytes become a picture. Each path takes the bytes and the size
// the record declares, and gives a DecodedPicture: the picture (24-bit RGB, Format_RGB888; a null
// QImage when the data cannot be decoded), what the record keeps beside it, and the message to
// report, if any. The paths never read past the bytes they are given and refuse absurd sizes
// before allocating.

#include "codec/bitonal/bitonal.h"
#include "codec/wsq/wsq.h"
#include "record_library/model/library_state.h"

#include <QByteArray>
#include <QImage>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace record_library {

// What the last WSQ and JPEG 2000 decodes reported; kept in the library state (reset with it).
LastDecode& lastDecode();

// What a WSQ or JPEG 2000 decode leaves in the module-wide "last decoded" values; applied by
// publishDecodeReports, so decodes on other threads change them only when their results are taken.
struct WsqDecodeReport {
    std::optional<codec::WsqDecodeFacts> facts;  // nullopt: the codec was not called
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t ppi = -1;
    QByteArray comment;
};
struct Jpeg2000DecodeReport {
    std::int32_t width = 0;
    std::int32_t height = 0;
};

struct DecodedPicture {
    QImage picture;
    std::int32_t ppi = -1;                 // from a WSQ stream's comment; -1 otherwise
    // The depth the data stores, by the one rule (1, 8, 24 or 32), whatever its pixels hold;
    // nullopt: the path leaves the record's value.
    std::optional<std::int32_t> bit_depth;
    std::string wsq_comment;               // empty unless a WSQ stream carried one
    std::string warning;                   // reported first; the picture is still decoded
    std::string error;                     // message to report; empty when none
    std::optional<WsqDecodeReport> wsq_report;
    std::optional<Jpeg2000DecodeReport> jpeg2000_report;
};

// The working state of the paths. The default one uses the codec's module-wide states, for the
// GUI thread; a thread decoding beside others passes its own.
struct PictureContext {
    codec::WsqDecoderState* wsq = nullptr;
    const codec::BitonalState* bitonal = nullptr;
    std::int32_t jpeg2000_threads = 1;
    // Where a WSQ decode leaves its grey bytes, kept for the next; null: a vector of its own.
    std::vector<std::uint8_t>* wsq_pixels = nullptr;
};
PictureContext defaultPictureContext();

// The decode's reports into the "last decoded" values and the codec settings.
void publishDecodeReports(const DecodedPicture& decoded);

using Bytes = std::span<const std::uint8_t>;

// A decimal width or height text as the headers hold it; anything that is not a plain
// non-negative number counts as 0.
std::int64_t dimensionFromText(std::string_view text);

// What is said of raw data whose byte count is not what a picture of w x h pixels is made of:
// "Error: Type-10 record image data holds 20 bytes, but a picture of 3 x 3 pixels needs 27."
std::string shortDataMessage(std::string_view record_label, std::size_t have, std::int64_t need,
                             std::int64_t width, std::int64_t height);

// w x h grey bytes, row after row. `record_label` names the record in messages ("Type-3").
DecodedPicture decodeRawGrey(Bytes data, std::int64_t width, std::int64_t height, std::string_view record_label);
// Three planes of w x h bytes: red, green, blue.
DecodedPicture decodeRawColourPlanes(Bytes data, std::int64_t width, std::int64_t height,
                                     std::string_view record_label);
// w x h pixels of three bytes each, red, green, blue, row after row.
DecodedPicture decodeRawRgb(Bytes data, std::int64_t width, std::int64_t height, std::string_view record_label);
// JPEG or PNG through the toolkit's readers; the picture has the size the data gives.
DecodedPicture decodeWithQt(Bytes data, const char* format);
// JPEG: lossless (SOF3) streams through the codec's decoder, the other processes through Qt's reader.
DecodedPicture decodeJpeg(Bytes data);
// WSQ through the codec; ppi and comment as the stream reports them. The form without a context
// publishes its reports at once.
DecodedPicture decodeWsq(Bytes data);
DecodedPicture decodeWsq(const PictureContext& context, Bytes data);
// JPEG 2000 through the codec's bridge: a JP2 file or a bare code stream, as its first bytes say,
// or as `format` ("jp2", "jpc") names it.
DecodedPicture decodeJpeg2000(Bytes data);
DecodedPicture decodeJpeg2000(const PictureContext& context, Bytes data);
DecodedPicture decodeJpeg2000(const PictureContext& context, Bytes data, std::string_view format);

enum class BinaryKind { type6_packed, type8_packed, group4 };
// Types 5, 6 and 8. `record_label` names the record in messages ("Type-5"). Uncompressed Type-8
// data of exactly w x h bytes is read as grey, of exactly 3 x w x h bytes as interleaved RGB.
DecodedPicture decodeBinary(Bytes data, std::int64_t width, std::int64_t height, BinaryKind kind,
                            std::string_view record_label);
DecodedPicture decodeBinary(const PictureContext& context, Bytes data, std::int64_t width, std::int64_t height,
                            BinaryKind kind, std::string_view record_label);

// A picture of w x h grey bytes whose rows lie `stride` bytes apart; the caller has checked that
// the data holds (h - 1) x stride + w bytes.
QImage greyPicture(const std::uint8_t* grey, int width, int height, std::int64_t stride);

// Packed 1-bit rows (leftmost pixel in bit 7, rows `row_bytes` apart) drawn straight into a 24-bit
// picture: a set bit shows `set`, a clear one 255 - set; rows from `lines` on show the clear value
// and are not read. A 1-bit picture needs no grey copy between.
QImage bitonalPicture(const std::uint8_t* rows, std::size_t row_bytes, std::int64_t lines, std::uint8_t set,
                      int width, int height);

// Gives the picture a resolution in pixels per inch, kept as dots per metre, as the picture formats
// that hold one are written with it.
void setPixelsPerInch(QImage& picture, double horizontal, double vertical);

// True when the bytes begin like a TIFF file ("II*\0" or "MM\0*").
bool looksLikeTiff(Bytes data);

}  // namespace record_library
