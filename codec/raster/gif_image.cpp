#include "codec/raster/gif_image.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include <gif_lib.h>

#include "codec/byte_cursor.h"
#include "codec/confined/confined_decode.h"
#include "codec/raster/raster_file.h"

namespace codec {

namespace {

constexpr std::uint8_t kExtensionIntroducer = 0x21;
constexpr std::uint8_t kImageSeparator = 0x2C;
constexpr std::uint8_t kTrailer = 0x3B;

bool skip_sub_blocks(ByteCursor& in)
{
    std::uint8_t length = 0;
    do {
        if (!in.read_u8(length) || !in.skip(length))
            return false;
    } while (length != 0);
    return true;
}

bool skip_colour_table(ByteCursor& in, std::uint8_t flags)
{
    if ((flags & 0x80) == 0)
        return true;
    return in.skip(std::size_t{3} << ((flags & 7) + 1));
}

// Walks the blocks up to the end of the first image, checking its size before giflib allocates
// it. Only that prefix is handed to giflib, so the frames of an animation are never decoded.
// 0 with the prefix length; 1 when there is no complete image; 4 for an image too large.
std::int32_t find_first_image(std::span<const std::uint8_t> data, std::size_t& end)
{
    ByteCursor in(data);
    std::uint8_t flags = 0;
    if (!in.skip(10) || !in.read_u8(flags) || !in.skip(2) || !skip_colour_table(in, flags))
        return kRasterCorrupt;
    for (;;) {
        std::uint8_t block = 0;
        if (!in.read_u8(block))
            return kRasterCorrupt;
        if (block == kExtensionIntroducer) {
            if (!in.skip(1) || !skip_sub_blocks(in))
                return kRasterCorrupt;
        } else if (block == kImageSeparator) {
            std::uint16_t left = 0, top = 0, width = 0, height = 0;
            std::uint8_t image_flags = 0;
            if (!in.read_le16(left) || !in.read_le16(top) || !in.read_le16(width) || !in.read_le16(height) ||
                !in.read_u8(image_flags) || !skip_colour_table(in, image_flags) || !in.skip(1))
                return kRasterCorrupt;
            if (std::int64_t{width} * height > raster_state().max_pixels)
                return kRasterBadSize;
            if (!skip_sub_blocks(in))
                return kRasterCorrupt;
            end = in.position();
            return 0;
        } else {
            return kRasterCorrupt;
        }
    }
}

// Pixel x of a row set to a palette index, one byte a pixel or packed from the high bits down;
// a packed index keeps its low bits, as pack_bitmap_image keeps them.
void put_index(std::uint8_t* row, std::uint32_t x, std::uint8_t index, std::uint8_t bits_per_pixel)
{
    if (bits_per_pixel == 8) {
        row[x] = index;
    } else if (bits_per_pixel == 4) {
        const int shift = (x & 1) ? 0 : 4;
        row[x >> 1] = static_cast<std::uint8_t>((row[x >> 1] & ~(0x0F << shift)) | ((index & 0x0F) << shift));
    } else {
        const int shift = 7 - static_cast<int>(x & 7);
        row[x >> 3] = static_cast<std::uint8_t>((row[x >> 3] & ~(1 << shift)) | ((index & 1) << shift));
    }
}

struct MemorySource {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::size_t position = 0;
};

int read_memory(GifFileType* gif, GifByteType* out, int count)
{
    auto* source = static_cast<MemorySource*>(gif->UserData);
    if (count <= 0)
        return 0;
    auto n = std::min<std::size_t>(static_cast<std::size_t>(count), source->size - source->position);
    std::memcpy(out, source->data + source->position, n);
    source->position += n;
    return static_cast<int>(n);
}

struct GifCloser {
    GifFileType* gif = nullptr;
    ~GifCloser()
    {
        if (gif != nullptr) {
            int error = 0;
            DGifCloseFile(gif, &error);
        }
    }
};

// giflib's decode of a file that ends after its first image, in the decoding process.
std::int32_t decode_first_image(std::span<const std::uint8_t> prefix, bitmap_image& record)
{
    MemorySource source{prefix.data(), prefix.size(), 0};

    int error = 0;
    GifCloser closer;
    closer.gif = DGifOpen(&source, read_memory, &error);
    if (closer.gif == nullptr)
        return kRasterCorrupt;
    GifFileType* gif = closer.gif;
    if (DGifSlurp(gif) != GIF_OK || gif->ImageCount < 1 || gif->SavedImages == nullptr)
        return kRasterCorrupt;
    const SavedImage& image = gif->SavedImages[0];
    // An image's own colour table is the one its pixels index.
    const ColorMapObject* colours = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
    if (colours == nullptr || colours->ColorCount <= 0 || colours->ColorCount > 256 || colours->Colors == nullptr)
        return kRasterCorrupt;

    record.width = static_cast<std::uint32_t>(std::max(gif->SWidth, 0));
    record.height = static_cast<std::uint32_t>(std::max(gif->SHeight, 0));
    // Pictures of at most 16 colours are held packed from the start, as pack_bitmap_image would
    // leave them: the logical screen may be far larger than the image, and its background is
    // written once, never as a byte a pixel first.
    record.palette_size = static_cast<std::uint16_t>(colours->ColorCount);
    record.bits_per_pixel = colours->ColorCount <= 2 ? 1 : colours->ColorCount <= 16 ? 4 : 8;
    for (int i = 0; i < image.ExtensionBlockCount; ++i) {
        const ExtensionBlock& block = image.ExtensionBlocks[i];
        if (block.Function != GRAPHICS_EXT_FUNC_CODE)
            continue;
        if (block.ByteCount >= 4 && (block.Bytes[0] & 1))
            record.transparent_index = block.Bytes[3];
        break;
    }
    if (auto code = allocate_bitmap_image(record); code != 0)
        return code;
    for (int i = 0; i < colours->ColorCount; ++i) {
        auto* entry = record.palette_entry(static_cast<std::uint32_t>(i));
        entry[0] = colours->Colors[i].Blue;
        entry[1] = colours->Colors[i].Green;
        entry[2] = colours->Colors[i].Red;
    }

    // The screen's background in every row, then the image over it. giflib hands the pixels in
    // display order, interlaced or not; rows are stored bottom row first.
    std::vector<std::uint8_t> background(record.bytes_per_row, 0);
    for (std::uint32_t x = 0; x < record.width; ++x)
        put_index(background.data(), x, static_cast<std::uint8_t>(gif->SBackGroundColor), record.bits_per_pixel);
    for (std::uint32_t y = 0; y < record.height; ++y)
        std::copy(background.begin(), background.end(), record.row(y));
    const std::int64_t screen_width = record.width;
    const std::int64_t screen_height = record.height;
    const GifImageDesc& desc = image.ImageDesc;
    if (image.RasterBits != nullptr && desc.Width > 0 && desc.Height > 0) {
        for (std::int64_t y = 0; y < desc.Height; ++y) {
            const std::int64_t screen_y = std::int64_t{desc.Top} + y;
            if (screen_y < 0 || screen_y >= screen_height)
                continue;
            const auto* in = image.RasterBits + y * desc.Width;
            std::uint8_t* row = record.row(static_cast<std::uint32_t>(screen_height - 1 - screen_y));
            for (std::int64_t x = 0; x < desc.Width; ++x) {
                const std::int64_t screen_x = std::int64_t{desc.Left} + x;
                if (screen_x >= 0 && screen_x < screen_width)
                    put_index(row, static_cast<std::uint32_t>(screen_x), in[x], record.bits_per_pixel);
            }
        }
    }
    return 0;
}

// What the decoding process reports beside the rows: the record but its pixels.
struct RecordFacts {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t bytes_per_row = 0;
    std::uint16_t palette_size = 0;
    std::uint8_t bits_per_pixel = 0;
    std::uint8_t bytes_per_palette_entry = 0;
    std::int16_t transparent_index = -1;
};

constexpr std::int32_t kIndexBits = 8;

class GifSession final : public confined::DecodeSession {
public:
    explicit GifSession(std::span<const std::uint8_t> prefix) : prefix_(prefix) {}

    // The logical screen is the picture.
    bool declare(confined::Declaration& declared) override
    {
        ByteCursor in(prefix_);
        std::uint16_t width = 0;
        std::uint16_t height = 0;
        if (!in.skip(6) || !in.read_le16(width) || !in.read_le16(height))
            return false;
        declared = {width, height, 3, kIndexBits};
        return true;
    }

    bool decode(std::span<std::uint8_t> rows, std::vector<std::uint8_t>& report) override
    {
        bitmap_image record;
        try {
            if (decode_first_image(prefix_, record) != 0)
                return false;
        } catch (const std::bad_alloc&) {
            return false;
        }
        const std::size_t stride = (std::size_t{record.width} + 3) / 4 * 4;
        if (record.bytes_per_row > stride || stride * record.height > rows.size())
            return false;
        for (std::uint32_t r = 0; r < record.height; ++r)
            std::copy_n(record.row(r), record.bytes_per_row, rows.data() + r * stride);
        const RecordFacts facts{record.width,        record.height,         record.bytes_per_row,
                                record.palette_size, record.bits_per_pixel, record.bytes_per_palette_entry,
                                record.transparent_index};
        report.resize(sizeof facts);
        std::memcpy(report.data(), &facts, sizeof facts);
        report.insert(report.end(), record.palette.begin(), record.palette.end());
        return true;
    }

private:
    std::span<const std::uint8_t> prefix_;
};

std::unique_ptr<confined::DecodeSession> open_session(std::span<const std::uint8_t> prefix, std::string_view,
                                                      std::int32_t)
{
    return std::make_unique<GifSession>(prefix);
}

// One black pixel, as the smallest GIF files are made.
void rehearse()
{
    static constexpr std::uint8_t kPixel[] = {'G',  'I',  'F',  '8',  '9',  'a',  1,    0, 1, 0, 0x80, 0,
                                              0,    0,    0,    0,    0xFF, 0xFF, 0xFF, 0x2C, 0, 0, 0,    0,
                                              1,    0,    1,    0,    0,    2,    2,    0x44, 1, 0, 0x3B};
    bitmap_image record;
    decode_first_image(kPixel, record);
}

// Measured on encoder files (bench/decoder_limits.md): at most 16 MB + 0.4 bytes a shown sample
// and 0.015 s of CPU a million samples.
const confined::DecodingJob kGifJob{
    "gif",
    {std::int64_t{32} << 20, 2, 1.0, 4 * 0.015},
    rehearse,
    open_session,
};

// The record from what the decoding process handed back, every figure checked against the
// screen the program sized the rows for.
std::int32_t record_from(const confined::Handback& back, bitmap_image& record)
{
    RecordFacts facts;
    if (back.report.size() < sizeof facts)
        return kRasterCorrupt;
    std::memcpy(&facts, back.report.data(), sizeof facts);
    const std::size_t palette_bytes = std::size_t{facts.palette_size} * facts.bytes_per_palette_entry;
    if (facts.width != back.declared.width || facts.height != back.declared.height ||
        (facts.bits_per_pixel != 1 && facts.bits_per_pixel != 4 && facts.bits_per_pixel != 8) ||
        facts.palette_size == 0 || facts.palette_size > 256 || facts.bytes_per_palette_entry != 3 ||
        back.report.size() != sizeof facts + palette_bytes)
        return kRasterCorrupt;
    const std::uint32_t used_bytes = (facts.width * std::uint32_t{facts.bits_per_pixel} + 7) / 8;
    if (facts.bytes_per_row != used_bytes || used_bytes > back.rows.stride())
        return kRasterCorrupt;
    // The caller's layout (rows padded or not, palette entries of 3 or 4 bytes) stands.
    record.width = facts.width;
    record.height = facts.height;
    record.bits_per_pixel = facts.bits_per_pixel;
    record.palette_size = facts.palette_size;
    record.transparent_index = facts.transparent_index;
    if (auto code = allocate_bitmap_image(record); code != 0)
        return code;
    if (record.bytes_per_row < used_bytes || record.palette_size != facts.palette_size ||
        record.bytes_per_palette_entry < 3)
        return kRasterCorrupt;
    for (std::uint32_t i = 0; i < record.palette_size; ++i)
        std::copy_n(back.report.begin() + static_cast<std::ptrdiff_t>(sizeof facts + 3 * i), 3, record.palette_entry(i));
    for (std::uint32_t r = 0; r < record.height; ++r)
        std::copy_n(back.rows.row(r), used_bytes, record.row(r));
    return 0;
}

std::int32_t decode_gif(std::span<const std::uint8_t> data, bitmap_image& record)
{
    std::size_t end = 0;
    if (auto code = find_first_image(data, end); code != 0)
        return code;
    std::vector<std::uint8_t> prefix(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(end));
    prefix.push_back(kTrailer);
    const confined::Handback back = confined::decode(kGifJob, prefix);
    if (!back.ok())
        return back.outcome == confined::Outcome::too_large ? kRasterBadSize : kRasterCorrupt;
    return record_from(back, record);
}

}  // namespace

const confined::DecodingJob& gif_decoding_job() { return kGifJob; }

std::int32_t read_gif_image(const char* path, bitmap_image* record) { return read_raster_file(decode_gif, path, record); }

std::int32_t read_gif_image_mem(std::span<const std::uint8_t> data, bitmap_image* record)
{
    return run_raster_decoder(decode_gif, data, record);
}

}  // namespace codec
