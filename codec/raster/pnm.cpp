/*
 * Reads and writes netpbm bitmaps, greymaps and pixmaps held in memory, in raw or plain form.
 * Every reader goes through read_header, which checks the magic, numbers and size, and then
 * read_pixels, which pulls samples from a SampleReader and stores them through a SampleLayout. The
 * layout is either three separate planes of width times height bytes (red, green, then blue) or
 * interleaved RGB rows that a caller's RgbPictureTarget supplies. Grey and bitmap samples are
 * copied into all three channels, and pixels the data do not reach are set to 0. The writers take
 * the same three-plane form and always produce 8-bit samples, with grey taken as the mean of the
 * three planes.
 */
#include "codec/raster/pnm.h"

#include "codec/byte_cursor.h"
#include "codec/checked_size.h"

#include <cstring>
#include <functional>
#include <new>
#include <string>

namespace codec {
namespace {

enum class Kind { bitmap, greymap, pixmap };

constexpr const char* kCommentLine = "# Created by Marlivox Ostrevane";
// Longer header numbers are refused rather than converted.
constexpr int kMaxDigits = 9;
// This is the largest maxval accepted. Samples with a maxval above 255 are read as two bytes.
constexpr std::int64_t kMaxSample = 65535;

bool is_space(std::uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
bool is_digit(std::uint8_t c) { return c >= '0' && c <= '9'; }

// Skips white space and comments ("#" to the end of the line).
void skip_space(ByteCursor& cursor)
{
    std::uint8_t c = 0;
    while (cursor.peek_u8(c)) {
        if (c == '#') {
            // A comment is consumed through its line end, newline included, before scanning
            // resumes.
            while (cursor.read_u8(c) && c != '\n' && c != '\r') {
            }
        } else if (is_space(c)) {
            cursor.skip(1);
        } else {
            return;
        }
    }
}

// An unsigned decimal number after white space and comments; nothing when there is none or it
// has too many digits.
std::optional<std::int64_t> read_number(ByteCursor& cursor)
{
    skip_space(cursor);
    std::int64_t value = 0;
    int digits = 0;
    std::uint8_t c = 0;
    while (cursor.peek_u8(c) && is_digit(c)) {
        // Nine digits at most keep the value under one billion, so the int64 accumulation cannot
        // overflow.
        if (++digits > kMaxDigits)
            return std::nullopt;
        value = value * 10 + (c - '0');
        cursor.skip(1);
    }
    if (digits == 0)
        return std::nullopt;
    return value;
}

struct Header {
    Kind kind = Kind::bitmap;
    bool plain = false;
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::int64_t maxval = 1;
};

std::optional<Header> read_header(ByteCursor& cursor, Kind kind)
{
    // The raw magics are '4', '5' and '6'; each plain magic is three lower, so '1', '2' and '3'.
    const char raw_magic = kind == Kind::bitmap ? '4' : kind == Kind::greymap ? '5' : '6';
    const char plain_magic = static_cast<char>(raw_magic - 3);
    std::uint8_t p = 0;
    std::uint8_t m = 0;
    // The cursor must hold more than the two magic bytes.
    if (cursor.size() <= 2 || !cursor.read_u8(p) || !cursor.read_u8(m) || p != 'P' ||
        (m != raw_magic && m != plain_magic))
        return std::nullopt;
    Header header;
    header.kind = kind;
    header.plain = m == plain_magic;
    const auto width = read_number(cursor);
    const auto height = read_number(cursor);
    if (!width || !height)
        return std::nullopt;
    header.width = *width;
    header.height = *height;
    if (kind != Kind::bitmap) {
        const auto maxval = read_number(cursor);
        if (!maxval || *maxval < 1 || *maxval > kMaxSample)
            return std::nullopt;
        header.maxval = *maxval;
    }
    // Width and height are refused unless image_byte_count gives a count for three bytes a pixel
    // that fits an int32. The later casts to size_t and int32 rest on this.
    const auto plane_bytes = image_byte_count(header.width, header.height, 3);
    if (!plane_bytes || !fits_int32(*plane_bytes))
        return std::nullopt;
    // Raw data begin after exactly one white-space byte; a CR LF pair counts as one when the data
    // after the CR are longer than the picture (a header written with CR LF line ends).
    if (!header.plain) {
        std::uint8_t separator = 0;
        if (!cursor.read_u8(separator) || !is_space(separator))
            return std::nullopt;
        const std::int64_t sample_bytes = header.maxval < 256 ? 1 : 2;
        // Raw bitmap rows are padded to whole bytes, so width 10 gives 2 bytes a row. In a 2 by 1
        // greymap with maxval 255, data_bytes is 2. After a CR, an LF with 3 bytes remaining (3 >
        // 2) is skipped, but with 2 remaining the LF is kept as the first sample.
        const std::int64_t data_bytes = kind == Kind::bitmap ? (header.width + 7) / 8 * header.height
                                        : kind == Kind::greymap ? header.width * header.height * sample_bytes
                                                                : header.width * header.height * 3 * sample_bytes;
        std::uint8_t next = 0;
        if (separator == '\r' && cursor.peek_u8(next) && next == '\n' &&
            static_cast<std::int64_t>(cursor.remaining()) > data_bytes)
            cursor.skip(1);
    }
    return header;
}

std::uint8_t scaled(std::int64_t sample, std::int64_t maxval)
{
    // Samples above maxval are clamped, then rounded into 0 to 255. With maxval 15, sample 7 gives
    // (1785 + 7) / 15 = 119 and sample 15 gives 255. With maxval 255, samples pass through
    // unchanged.
    if (sample > maxval)
        sample = maxval;
    if (maxval == 255)
        return static_cast<std::uint8_t>(sample);
    return static_cast<std::uint8_t>((sample * 255 + maxval / 2) / maxval);
}

// The next sample of a raw greymap or pixmap: one byte up to maxval 255, else two, big-endian.
std::optional<std::int64_t> next_raw_sample(ByteCursor& cursor, std::int64_t maxval)
{
    if (maxval < 256) {
        std::uint8_t value = 0;
        if (!cursor.read_u8(value))
            return std::nullopt;
        return value;
    }
    std::uint16_t value = 0;
    if (!cursor.read_be16(value))
        return std::nullopt;
    return value;
}

// The next sample of a plain file: one '0' or '1' for a bitmap (no separator needed), else a
// decimal number.
std::optional<std::int64_t> next_plain_sample(ByteCursor& cursor, Kind kind)
{
    if (kind != Kind::bitmap)
        return read_number(cursor);
    // Plain bitmap digits may touch, since each sample is a single character.
    skip_space(cursor);
    std::uint8_t c = 0;
    if (!cursor.peek_u8(c) || (c != '0' && c != '1'))
        return std::nullopt;
    cursor.skip(1);
    return c - '0';
}

// The samples of a picture in file order, as bytes; nothing once the data end.
class SampleReader {
public:
    // The reader keeps references, so the cursor and header must outlive it. Each read advances
    // the caller's cursor.
    SampleReader(ByteCursor& cursor, const Header& header) : cursor_(cursor), header_(header) {}

    // The next sample; x is its column, since raw bitmap rows start on a byte.
    std::optional<std::uint8_t> next(std::size_t x)
    {
        std::optional<std::int64_t> sample;
        if (header_.kind == Kind::bitmap && !header_.plain) {
            // A new byte is read at every column divisible by 8, so the padding bits after a row's
            // last pixel are never used. With width 10, bytes are read at x = 0 and x = 8.
            if (x % 8 == 0 && !cursor_.read_u8(bits_))
                return std::nullopt;
            sample = (bits_ >> (7 - x % 8)) & 1;
        } else {
            sample = header_.plain ? next_plain_sample(cursor_, header_.kind) : next_raw_sample(cursor_, header_.maxval);
        }
        if (!sample)
            return std::nullopt;
        // A set bitmap bit is black.
        if (header_.kind == Kind::bitmap)
            return static_cast<std::uint8_t>(*sample ? 0 : 255);
        return scaled(*sample, header_.maxval);
    }

private:
    ByteCursor& cursor_;
    const Header& header_;
    std::uint8_t bits_ = 0;
};

// Where the samples go: red, green and blue of pixel (x, y) at
// bits + y * row_step + x * pixel_step + c * channel_step. Planes and RGB rows are two such places.
struct SampleLayout {
    std::uint8_t* bits = nullptr;
    std::size_t row_step = 0;
    std::size_t pixel_step = 0;
    std::size_t channel_step = 0;

    bool zeroed = false;  // every sample is 0 already

    std::uint8_t* at(std::size_t x, std::size_t y) const { return bits + y * row_step + x * pixel_step; }

    // Samples of row y from column x on set to 0, a run of bytes at a time where they lie together.
    void clear_row(std::size_t x, std::size_t y, std::size_t width) const
    {
        if (x >= width)
            return;
        // With interleaved RGB rows, the rest of the row is one run of bytes.
        if (channel_step == 1 && pixel_step == 3) {
            std::memset(at(x, y), 0, 3 * (width - x));
            return;
        }
        for (std::size_t c = 0; c < 3; ++c) {
            // With separate planes, each channel's rest of row is contiguous, so it takes one
            // memset per channel.
            if (pixel_step == 1) {
                std::memset(at(x, y) + c * channel_step, 0, width - x);
                continue;
            }
            // Any other layout is cleared sample by sample.
            for (std::size_t column = x; column < width; ++column)
                at(column, y)[c * channel_step] = 0;
        }
    }
};
using LayoutOfSize = std::function<SampleLayout(std::size_t width, std::size_t height)>;

std::int32_t read_pixels(std::span<const std::uint8_t> data, Kind kind, const LayoutOfSize& layout_of,
                         std::int32_t& out_width, std::int32_t& out_height)
{
    ByteCursor cursor(data);
    const auto header = read_header(cursor, kind);
    if (!header)
        return -1;
    const std::size_t width = static_cast<std::size_t>(header->width);
    const std::size_t height = static_cast<std::size_t>(header->height);
    // The layout is requested only after the header has given the size. A null bits pointer is
    // returned as -3; a bad header gives -1 and success gives 1.
    const SampleLayout layout = layout_of(width, height);
    if (!layout.bits)
        return -3;
    const std::size_t channels = kind == Kind::pixmap ? 3 : 1;
    SampleReader reader(cursor, *header);
    // The pixel the data end in, and its first channel the data do not reach.
    std::size_t end_x = width;
    std::size_t end_y = height;
    std::size_t end_c = 0;
    // Stops at the first sample the data lack and remembers where it was. When every sample is
    // present, end_y stays at height and nothing is cleared.
    const auto fill = [&] {
        for (std::size_t y = 0; y < height; ++y) {
            for (std::size_t x = 0; x < width; ++x) {
                std::uint8_t* pixel = layout.at(x, y);
                for (std::size_t c = 0; c < channels; ++c) {
                    // The column is passed so that raw bitmap rows restart on a byte.
                    const auto value = reader.next(x);
                    if (!value) {
                        end_x = x;
                        end_y = y;
                        end_c = c;
                        return;
                    }
                    if (channels == 3) {
                        pixel[c * layout.channel_step] = *value;
                    } else {
                        // A single grey or bitmap sample is written to all three channels.
                        pixel[0] = *value;
                        pixel[layout.channel_step] = *value;
                        pixel[2 * layout.channel_step] = *value;
                    }
                }
            }
        }
    };
    fill();
    // Pixels the data do not reach are 0.
    if (!layout.zeroed && end_y < height) {
        for (std::size_t c = end_c; c < 3; ++c)
            layout.at(end_x, end_y)[c * layout.channel_step] = 0;
        layout.clear_row(end_x + 1, end_y, width);
        for (std::size_t y = end_y + 1; y < height; ++y)
            layout.clear_row(0, y, width);
    }
    out_width = static_cast<std::int32_t>(width);
    out_height = static_cast<std::int32_t>(height);
    return 1;
}

// Plain files keep their lines under 70 characters.
class PlainText {
public:
    // Holds a reference to the output vector and appends to it.
    explicit PlainText(std::vector<std::uint8_t>& out) : out_(out) {}

    void token(const std::string& text)
    {
        // A token starts a new line when it and its separating space would take the line past 70
        // characters. At 68 characters, a two-digit token gives 68 + 2 + 1 = 71 and wraps.
        if (line_ > 0 && line_ + text.size() + 1 > 70) {
            out_.push_back('\n');
            line_ = 0;
        }
        if (line_ > 0) {
            out_.push_back(' ');
            ++line_;
        }
        out_.insert(out_.end(), text.begin(), text.end());
        line_ += text.size();
    }

    void end_line()
    {
        // Empty lines are never written, so a row of zero pixels adds nothing.
        if (line_ > 0)
            out_.push_back('\n');
        line_ = 0;
    }

private:
    std::vector<std::uint8_t>& out_;
    std::size_t line_ = 0;
};

void write_pixels(std::span<const std::uint8_t> planes, std::int32_t width, std::int32_t height, Kind kind, bool plain,
                  std::vector<std::uint8_t>& out_bytes, std::int32_t& out_length)
{
    // Nothing is written unless planes holds at least the three-plane byte count. The output then
    // stays as write_pnm cleared it.
    const auto plane_bytes = image_byte_count(width, height, 3);
    if (!plane_bytes || !fits_int32(*plane_bytes) || planes.size() < static_cast<std::size_t>(*plane_bytes))
        return;
    const std::size_t w = static_cast<std::size_t>(width);
    const std::size_t h = static_cast<std::size_t>(height);
    const std::size_t pixels = w * h;
    // Raw magics are '4', '5' and '6', and plain ones are three lower.
    const char magic = static_cast<char>((kind == Kind::bitmap ? '4' : kind == Kind::greymap ? '5' : '6') - (plain ? 3 : 0));
    std::string header = std::string("P") + magic + "\n" + kCommentLine + "\n" + std::to_string(width) + " " +
                         std::to_string(height) + "\n";
    // Greymaps and pixmaps are always written with maxval 255, one byte or one number a sample.
    if (kind != Kind::bitmap)
        header += "255\n";
    std::vector<std::uint8_t> out(header.begin(), header.end());
    // Grey is the truncated mean of the three planes: 10, 20 and 31 give 61 / 3 = 20.
    const auto grey = [&](std::size_t at) {
        return static_cast<std::uint8_t>((planes[at] + planes[pixels + at] + planes[2 * pixels + at]) / 3);
    };

    if (!plain) {
        const std::size_t data_bytes =
            kind == Kind::bitmap ? (w + 7) / 8 * h : kind == Kind::greymap ? pixels : pixels * 3;
        out.reserve(out.size() + data_bytes);
        for (std::size_t y = 0; y < h; ++y) {
            std::uint8_t bits = 0;
            for (std::size_t x = 0; x < w; ++x) {
                const std::size_t at = y * w + x;
                if (kind == Kind::bitmap) {
                    // Padding bits at the end of a row are 0.
                    if (grey(at) < 128)
                        bits |= static_cast<std::uint8_t>(0x80 >> (x % 8));
                    // A byte is flushed every eighth column and at a row's last column, so every
                    // row starts on a new byte.
                    if (x % 8 == 7 || x + 1 == w) {
                        out.push_back(bits);
                        bits = 0;
                    }
                } else if (kind == Kind::greymap) {
                    out.push_back(grey(at));
                } else {
                    out.push_back(planes[at]);
                    out.push_back(planes[pixels + at]);
                    out.push_back(planes[2 * pixels + at]);
                }
            }
        }
    } else {
        PlainText text(out);
        for (std::size_t y = 0; y < h; ++y) {
            for (std::size_t x = 0; x < w; ++x) {
                const std::size_t at = y * w + x;
                if (kind == Kind::bitmap) {
                    // Grey below 128 is written as 1, the same choice the raw branch makes by
                    // setting the bit.
                    text.token(grey(at) < 128 ? "1" : "0");
                } else if (kind == Kind::greymap) {
                    text.token(std::to_string(grey(at)));
                } else {
                    for (std::size_t c = 0; c < 3; ++c)
                        text.token(std::to_string(planes[c * pixels + at]));
                }
            }
            // Each picture row ends its own text line.
            text.end_line();
        }
    }
    // The output length must fit an int32; otherwise out_bytes stays empty and the length stays 0.
    if (!fits_int32(static_cast<std::int64_t>(out.size())))
        return;
    out_length = static_cast<std::int32_t>(out.size());
    out_bytes = std::move(out);
}

std::int32_t read_pnm(std::span<const std::uint8_t> data, Kind kind, std::vector<std::uint8_t>& planes,
                      std::int32_t& out_width, std::int32_t& out_height)
{
    std::vector<std::uint8_t> result;
    // resize zero-fills, so the layout is marked zeroed. The red plane comes first, then green and
    // blue, each `pixels` bytes apart and one byte a pixel.
    const LayoutOfSize planes_of = [&result](std::size_t width, std::size_t height) {
        const std::size_t pixels = width * height;
        result.resize(3 * pixels);
        return SampleLayout{result.data(), width, 1, pixels, true};
    };
    // The planes are moved out only when the code is 1, so the caller's vector is left alone on
    // failure. Allocation failure becomes -1 here but -3 in the rows version.
    try {
        const std::int32_t code = read_pixels(data, kind, planes_of, out_width, out_height);
        if (code == 1)
            planes = std::move(result);
        return code;
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

std::int32_t read_pnm(std::span<const std::uint8_t> data, Kind kind, const RgbPictureTarget& target,
                      std::int32_t& out_width, std::int32_t& out_height)
{
    // The target is called once, after the header is read. Its rows are interleaved RGB, red
    // first, three bytes a pixel and stride bytes a row. They are not marked zeroed, so short data
    // get explicit zeros.
    const LayoutOfSize rows_of = [&target](std::size_t width, std::size_t height) {
        const RgbRows rows = target(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height));
        return SampleLayout{rows.bits, rows.stride, 3, 1};
    };
    try {
        return read_pixels(data, kind, rows_of, out_width, out_height);
    } catch (const std::bad_alloc&) {
        return -3;
    }
}

void write_pnm(std::span<const std::uint8_t> planes, std::int32_t width, std::int32_t height, Kind kind, bool plain,
               std::vector<std::uint8_t>& out_bytes, std::int32_t& out_length)
{
    // Output is cleared first, so any failure, including allocation failure, leaves empty bytes
    // and length 0.
    out_bytes.clear();
    out_length = 0;
    try {
        write_pixels(planes, width, height, kind, plain, out_bytes, out_length);
    } catch (const std::bad_alloc&) {
        out_bytes.clear();
        out_length = 0;
    }
}

}  // namespace

// The memory readers fill planes with three width-times-height planes and return 1, or a negative
// code, leaving planes untouched.
std::int32_t read_pbm_mem(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& planes,
                          std::int32_t& out_width, std::int32_t& out_height)
{
    return read_pnm(data, Kind::bitmap, planes, out_width, out_height);
}

std::int32_t read_pgm_mem(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& planes,
                          std::int32_t& out_width, std::int32_t& out_height)
{
    return read_pnm(data, Kind::greymap, planes, out_width, out_height);
}

std::int32_t read_ppm_mem(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& planes,
                          std::int32_t& out_width, std::int32_t& out_height)
{
    return read_pnm(data, Kind::pixmap, planes, out_width, out_height);
}

// The row readers write into storage the target supplies for the header's size.
std::int32_t read_pbm_rows(std::span<const std::uint8_t> data, const RgbPictureTarget& target,
                           std::int32_t& out_width, std::int32_t& out_height)
{
    return read_pnm(data, Kind::bitmap, target, out_width, out_height);
}

std::int32_t read_pgm_rows(std::span<const std::uint8_t> data, const RgbPictureTarget& target,
                           std::int32_t& out_width, std::int32_t& out_height)
{
    return read_pnm(data, Kind::greymap, target, out_width, out_height);
}

std::int32_t read_ppm_rows(std::span<const std::uint8_t> data, const RgbPictureTarget& target,
                           std::int32_t& out_width, std::int32_t& out_height)
{
    return read_pnm(data, Kind::pixmap, target, out_width, out_height);
}

// `plain` selects the text form; otherwise samples are written as bytes.
void write_pbm_mem(std::span<const std::uint8_t> planes, std::int32_t width, std::int32_t height,
                   std::vector<std::uint8_t>& out_bytes, std::int32_t& out_length, bool plain)
{
    write_pnm(planes, width, height, Kind::bitmap, plain, out_bytes, out_length);
}

void write_pgm_mem(std::span<const std::uint8_t> planes, std::int32_t width, std::int32_t height,
                   std::vector<std::uint8_t>& out_bytes, std::int32_t& out_length, bool plain)
{
    write_pnm(planes, width, height, Kind::greymap, plain, out_bytes, out_length);
}

void write_ppm_mem(std::span<const std::uint8_t> planes, std::int32_t width, std::int32_t height,
                   std::vector<std::uint8_t>& out_bytes, std::int32_t& out_length, bool plain)
{
    write_pnm(planes, width, height, Kind::pixmap, plain, out_bytes, out_length);
}

}  // namespace codec
