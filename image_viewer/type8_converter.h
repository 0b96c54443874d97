#pragma once
// Type-8 signature data without a window: bare packed 1-bit rows or a Group 4 stream whose width,
// height and compression come from the user, from the side file beside the data, or (for the
// compression) from the file's size, opened for the Type-8 page.

#include <QImage>
#include <QString>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace image_viewer {

// Widths and heights the Type-8 page accepts.
inline constexpr int kType8MinSide = 1;
inline constexpr int kType8MaxSide = 4000;
// Whether the Type-8 page opens a picture of that size, and its words for one it does not:
// "Warning: width and height must be from 1 to 4000".
bool type8SizeAccepted(int width, int height);
QString type8SizeRefusalText();
// Largest data file read. A Group 4 stream of a 4000 x 4000 picture stays far below this; a larger
// file is not a signature and is refused rather than read into memory.
inline constexpr qint64 kType8MaxFileBytes = qint64{64} << 20;

// A grey picture of width x height bytes, rows from the top: what a Type-8 open or the developer
// page's WSQ decode leaves as the last decoded grey image.
struct GreyPicture {
    std::vector<std::uint8_t> pixels;
    int width = 0;
    int height = 0;

    bool empty() const { return pixels.empty(); }
};

struct Type8OpenValues {
    int compression = 0;  // 0 packed, 1 Group 4
    int width = 0;
    int height = 0;
};

// The bytes of packed data of that size: ((width + 7) / 8 * 8) x height / 8, in 64 bits.
qint64 type8PaddedPixelCount(qint64 width, qint64 height);

// The compression the file's size tells: Group 4 when it is smaller than the packed data of that
// size would be, packed otherwise.
int detectType8Compression(qint64 fileSize, qint64 width, qint64 height);

// Data that end before the picture their size describes does: packed data of fewer bytes than
// the rows need, or Group 4 data that end before the last line (empty data, or data of which not
// one line decodes, end after 0 lines). Never padded into a picture.
struct Type8Shortfall {
    qint64 fileBytes = 0;
    qint64 neededBytes = 0;  // packed: the bytes of the rows
    int lines = 0;           // Group 4: the complete lines the stream held
};

// Type-8 data as packed 1-bit rows (leftmost pixel in bit 7), before any grey or RGB copy: packed
// data are their own rows, read where they lie in `data` (which must outlive the result); a Group 4
// stream is decoded into rows of its own. Empty when nothing could be decoded, the picture is
// larger than any reader holds, or the data end early (`shortfall`).
struct Type8Rows {
    std::vector<std::uint8_t> decoded;  // Group 4
    const std::uint8_t* packed = nullptr;
    std::size_t rowBytes = 0;
    int lines = 0;                      // rows from here on show the clear value
    std::uint8_t setValue = 0;          // the grey of a set bit; a clear one is 255 - setValue
    std::optional<Type8Shortfall> shortfall;

    const std::uint8_t* rows() const { return decoded.empty() ? packed : decoded.data(); }
    bool empty() const { return rows() == nullptr; }
};
Type8Rows decodeType8Rows(std::span<const std::uint8_t> data, const Type8OpenValues& values);

struct Type8Decoded {
    GreyPicture grey;                        // empty when nothing could be decoded or the data end early
    std::optional<Type8Shortfall> shortfall;
};

// Decodes packed (compression 0) or Group 4 (1) data into a grey picture of the values' size: the
// rows of decodeType8Rows, a byte a pixel.
Type8Decoded decodeType8Data(std::span<const std::uint8_t> data, const Type8OpenValues& values);

// The refusal of data that end early, naming the data file and where its size came from: its side
// file when `fromSideFile`, else the width and height given on the page.
QString type8ShortfallText(const QString& dataFile, bool fromSideFile, const Type8OpenValues& values,
                           const Type8Shortfall& shortfall);

enum class Type8OpenStatus {
    Opened,
    WidthOutOfRange,   // nothing read
    HeightOutOfRange,  // nothing read
    CannotRead,        // missing, unreadable, no regular file or larger than kType8MaxFileBytes
    NoPicture,         // the decoder gave nothing (a picture too large to be held)
    DataShort,         // the data end before the picture does (see `shortfall`)
};

struct Type8OpenRequest {
    QString fileName;
    Type8OpenValues given;     // from the page's edits and combo box
    bool detectCompression = true;
    bool invert = false;       // "Invert colors of opened image"
};

struct Type8OpenResult {
    Type8OpenStatus status = Type8OpenStatus::CannotRead;
    // The parameters in force: the side file's when it was read, then the detected compression.
    Type8OpenValues used;
    bool sideFileRead = false;
    bool sideFileInvalid = false;     // a side file is there but does not hold three valid numbers
    bool largerThanExpected = false;  // more bytes than the packed data of that size
    qint64 fileSize = 0;
    GreyPicture grey;                 // bytes of 0 and 255
    QImage picture;                   // the same grey in RGB
    std::optional<Type8Shortfall> shortfall;
};

// Reads the side file, checks the size (1 to 4000 each way), detects the compression when asked,
// reads the file (bounded) and decodes it. Sets the raw-image working variables as it goes.
Type8OpenResult openType8File(const Type8OpenRequest& request);

// A grey picture as a 24-bit picture, each pixel's grey in red, green and blue.
QImage greyToImage(const GreyPicture& grey);

// 0 becomes 255 and every other value 0.
void invertType8Grey(std::vector<std::uint8_t>& grey);

}  // namespace image_viewer
