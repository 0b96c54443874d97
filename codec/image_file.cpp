/*
 * Reads and writes picture files chosen by extension key (reading) or numeric format (writing),
 * using one in-memory layout: three planes one after another, red, green, then blue, each width
 * times height bytes. Reading picks a grey decoder, a netpbm reader, a JPEG 2000 decoder or the
 * generic raster reader, and ends with 1 and the planes, or a negative code and cleared outputs. A
 * second read path fills caller-provided RGB rows instead of planes. Writing builds the output
 * name, encodes into memory through encode_image_file_steps, then saves the bytes. Memory
 * exhaustion is caught at the public entry points and returned as -3.
 */
#include "codec/image_file.h"
#include "codec/image_file_rows.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>
#include <new>
#include <optional>
#include <string_view>

#include "codec/bitonal/bitonal.h"
#include "codec/codec_settings.h"
#include "codec/raw_file_io.h"
#include "codec/jpeg/jpeg2000.h"
#include "codec/raster/pnm.h"
#include "codec/raster/raster_by_extension.h"
#include "codec/raster/raster_file.h"
#include "codec/raster/raster_image.h"
#include "codec/raster/sgi_rgb.h"
#include "codec/raster/tga_image.h"
#include "codec/wsq/wsq.h"

namespace codec {

namespace {

// One entry per format number: `key` is compared with the path's extension key, and `appended` is
// the suffix added to the path when they differ.
struct FormatName {
    const char* key;
    const char* appended;
};

// Indexed directly by the format number in image_file_output_name, so the order of these entries
// has to follow the kFormat constants.
constexpr FormatName kFormatNames[] = {
    {"", ""},         {"WSQ", ".wsq"}, {"BMP", ".bmp"}, {"TIF", ".tif"}, {"PNG", ".png"},
    {"JPG", ".jpg"},  {"RGB", ".rgb"}, {"TGA", ".tga"}, {"JP2", ".jp2"}, {"JPC", ".jpc"},
    {"PBM", ".pbm"},  {"PGM", ".pgm"}, {"PPM", ".ppm"},
};

// Keeps the index into kFormatNames within the WSQ to PPM range.
bool known_format(std::int32_t format) { return format >= kFormatWsq && format <= kFormatPpm; }

// Whole file into memory: 0, or -2 cannot open, -3 no memory, -4 cannot read it whole, -5 not a
// regular file.
std::int32_t load_whole_file(const char* path, std::vector<std::uint8_t>& bytes)
{
    std::int32_t length = 0;
    auto code = read_raw_from_filesize(path, bytes, length);
    if (code < 0)
        return code;
    // Trims the buffer to the length the reader reports, so decoders see exactly the file's bytes.
    bytes.resize(static_cast<std::size_t>(length));
    return 0;
}

// 1, or -2 cannot create, -3 cannot write, -5 not a regular file.
std::int32_t save_whole_file(const std::string& path, std::span<const std::uint8_t> bytes)
{
    // Negative codes pass through unchanged; every other result becomes 1, the success value the
    // read and encode paths also use.
    auto code = write_raw_from_memsize(path.c_str(), bytes.data(), static_cast<std::int32_t>(bytes.size()));
    return code < 0 ? code : 1;
}

// Empties all three outputs and hands back `code` unchanged, so a failure path can clear and
// return in one statement; TIF reading also uses it with code 1.
std::int32_t clear_outputs(std::int32_t code, std::int32_t& width, std::int32_t& height, std::vector<std::uint8_t>& planes)
{
    width = 0;
    height = 0;
    planes.clear();
    return code;
}

// Every grey sample into the same place of the red, green and blue planes.
std::vector<std::uint8_t> grey_to_planes(std::span<const std::uint8_t> grey)
{
    // For example, 4 grey bytes give 12: the same 4 samples as the red, then the green, then the
    // blue plane.
    std::vector<std::uint8_t> planes(grey.size() * 3);
    for (std::size_t k = 0; k < 3; ++k)
        std::copy(grey.begin(), grey.end(), planes.begin() + static_cast<std::ptrdiff_t>(k * grey.size()));
    return planes;
}

std::int32_t read_raster_path(const char* path, std::int32_t& out_width, std::int32_t& out_height,
                              std::vector<std::uint8_t>& out_planes, StoredPictureKind& out_kind)
{
    bitmap_image record;
    // A code other than 1 is returned as it is, with the outputs cleared.
    const std::int32_t code = read_raster_record(path, record, out_kind);
    // An empty record: formats the windows read themselves, nothing here.
    if (code != 1 || record.pixels.empty())
        return clear_outputs(code, out_width, out_height, out_planes);
    // Dimensions are written only after the pixels have been converted to planes.
    raster_record_to_planes(record, out_planes);
    out_width = static_cast<std::int32_t>(record.width);
    out_height = static_cast<std::int32_t>(record.height);
    return 1;
}

using planes_reader = std::function<std::int32_t(std::span<const std::uint8_t>, std::vector<std::uint8_t>&,
                                                 std::int32_t&, std::int32_t&, StoredPictureKind&)>;

// Decodes into locals and moves them into the outputs only on success, so a failing reader leaves
// empty outputs rather than partly filled ones; any code of zero or more from the reader counts as
// success and comes back as 1.
std::int32_t read_planes_path(const char* path, planes_reader reader, std::int32_t& out_width,
                              std::int32_t& out_height, std::vector<std::uint8_t>& out_planes,
                              StoredPictureKind& out_kind)
{
    std::vector<std::uint8_t> file;
    if (auto code = load_whole_file(path, file); code != 0)
        return clear_outputs(code, out_width, out_height, out_planes);
    std::vector<std::uint8_t> planes;
    std::int32_t width = 0;
    std::int32_t height = 0;
    StoredPictureKind kind;
    if (auto code = reader(file, planes, width, height, kind); code < 0)
        return clear_outputs(code, out_width, out_height, out_planes);
    out_planes = std::move(planes);
    out_width = width;
    out_height = height;
    out_kind = kind;
    return 1;
}

// The netpbm readers read one kind each, into planes or straight into rows.
struct NetpbmReader {
    const char* key;
    std::int32_t (*planes)(std::span<const std::uint8_t>, std::vector<std::uint8_t>&, std::int32_t&, std::int32_t&);
    std::int32_t (*rows)(std::span<const std::uint8_t>, const RgbPictureTarget&, std::int32_t&, std::int32_t&);
    // Fixed for each type, because the netpbm readers report size and samples but no kind.
    StoredPictureKind kind;
};

// Searched by extension key; the planes reader serves read_image_file and the rows reader serves
// read_rows_without_record.
constexpr NetpbmReader kNetpbmReaders[] = {
    {"PBM", read_pbm_mem, read_pbm_rows, {true, true, false}},
    {"PGM", read_pgm_mem, read_pgm_rows, {false, true, false}},
    {"PPM", read_ppm_mem, read_ppm_rows, {false, false, false}},
};

// Returns nullptr for any key other than the three, which lets the callers go on to the next
// format.
const NetpbmReader* netpbm_reader(const std::string& key)
{
    for (const NetpbmReader& reader : kNetpbmReaders)
        if (key == reader.key)
            return &reader;
    return nullptr;
}

std::int32_t read_netpbm_path(const char* path, const NetpbmReader& reader, std::int32_t& out_width,
                              std::int32_t& out_height, std::vector<std::uint8_t>& out_planes,
                              StoredPictureKind& out_kind)
{
    // Fits a netpbm planes reader to the planes_reader signature by supplying the table's kind;
    // read_planes_path copies that kind out only when decoding succeeds.
    const auto read = [&reader](std::span<const std::uint8_t> data, std::vector<std::uint8_t>& planes,
                                std::int32_t& width, std::int32_t& height, StoredPictureKind& kind) {
        kind = reader.kind;
        return reader.planes(data, planes, width, height);
    };
    return read_planes_path(path, read, out_width, out_height, out_planes, out_kind);
}

// The components the picture is made of, as the decode found them: one is grey (one of one bit,
// binary), three are colour.
std::int32_t read_jpeg2000(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& planes,
                           std::int32_t& width, std::int32_t& height, StoredPictureKind& kind, std::string_view format)
{
    Jpeg2000Facts facts;
    // The facts are read whatever the decode returned; read_planes_path discards the kind when the
    // code is negative.
    const std::int32_t code = jpeg2000_decode_mem(data, planes, width, height, format, 1, &facts);
    // For example, one component of 1 bit gives grey and binary, one of 8 bits gives grey only,
    // and three components give neither.
    kind.grey = facts.components == 1;
    kind.binary = kind.grey && facts.bits == 1;
    kind.alpha = false;
    return code;
}

// Binds the container name so the decoder fits planes_reader; read_jpc does the same for "jpc".
std::int32_t read_jp2(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& planes, std::int32_t& width,
                      std::int32_t& height, StoredPictureKind& kind)
{
    return read_jpeg2000(data, planes, width, height, kind, "jp2");
}

std::int32_t read_jpc(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& planes, std::int32_t& width,
                      std::int32_t& height, StoredPictureKind& kind)
{
    return read_jpeg2000(data, planes, width, height, kind, "jpc");
}

// The Type-8 data of the raw parameters as grey samples: 1, or a negative code.
std::int32_t decode_type8_path(const char* path, std::vector<std::uint8_t>& grey, std::int32_t& width,
                               std::int32_t& height)
{
    std::vector<std::uint8_t> file;
    if (auto code = load_whole_file(path, file); code != 0)
        return code;
    const auto& settings = codec_settings();
    // Only compression values 0 and 1 are handled; any other value leaves `grey` empty, and the
    // callers pass a fresh vector, so the check below returns -1.
    if (settings.raw_type8_compression == 0)
        grey = type8_raw_to_gray(file, settings.raw_type8_width, settings.raw_type8_height);
    else if (settings.raw_type8_compression == 1)
        grey = type8_g4_to_gray(file, settings.raw_type8_width, settings.raw_type8_height);
    // An unknown compression, or a conversion that gave no picture, is a failure.
    if (grey.empty())
        return -1;
    // The reported size is the configured one; nothing here takes it from the file.
    width = settings.raw_type8_width;
    height = settings.raw_type8_height;
    return 1;
}

// Also takes the stream's resolution and comment into the settings, for the viewer's status line.
std::int32_t decode_wsq_path(const char* path, std::vector<std::uint8_t>& grey, std::int32_t& width,
                             std::int32_t& height)
{
    std::vector<std::uint8_t> file;
    if (auto code = load_whole_file(path, file); code != 0)
        return code;
    std::int32_t ppi = -1;
    std::optional<std::string> comment;
    // The file size is passed as a 32-bit count together with the raw pointer.
    auto code = wsq_decode_image(file.data(), static_cast<std::int32_t>(file.size()), grey, width, height, ppi, comment);
    if (code < 0)
        return code;
    // A file without a comment must not show the previous file's.
    if (comment)
        set_image_comment(comment->c_str());
    else
        free_image_comment();
    // Resolution and comment are updated only after a successful decode, so a failed read leaves
    // the previous file's values in place.
    set_image_ppi(ppi);
    return 1;
}

// The formats whose readers give grey samples.
using grey_decoder = std::int32_t (*)(const char*, std::vector<std::uint8_t>&, std::int32_t&, std::int32_t&);

// Returns nullptr for keys other than WSQ and BIN, so the caller tries the netpbm table next.
grey_decoder grey_decoder_of(const std::string& key)
{
    if (key == "WSQ")
        return decode_wsq_path;
    if (key == "BIN")
        return decode_type8_path;
    return nullptr;
}

// WSQ is grey; Type-8 data one bit a pixel.
StoredPictureKind grey_kind(grey_decoder decoder) { return {decoder == decode_type8_path, true, false}; }

std::int32_t read_grey_path(const char* path, grey_decoder decoder, std::int32_t& out_width,
                            std::int32_t& out_height, std::vector<std::uint8_t>& out_planes,
                            StoredPictureKind& out_kind)
{
    std::vector<std::uint8_t> grey;
    std::int32_t width = 0, height = 0;
    if (auto code = decoder(path, grey, width, height); code < 0)
        return clear_outputs(code, out_width, out_height, out_planes);
    // The plane size comes from the number of decoded samples, not from width times height.
    out_planes = grey_to_planes(grey);
    out_width = width;
    out_height = height;
    out_kind = grey_kind(decoder);
    return 1;
}

// Grey samples, or three planes of them (`plane` apart), into the target's rows.
std::int32_t samples_to_rows(const std::uint8_t* red, std::size_t plane, std::int32_t width, std::int32_t height,
                             const RgbPictureTarget& target, std::int32_t& out_width, std::int32_t& out_height)
{
    // The target is asked for rows of the decoded size and gives their address and stride; a null
    // address ends with -3 and a 0x0 size.
    const RgbRows rows = target(width, height);
    if (!rows.bits)
        return finish_rows(-3, 0, 0, out_width, out_height);
    // Input rows are packed `width` bytes apart, while output rows are `stride` apart and hold 3
    // bytes a pixel.
    const auto w = static_cast<std::size_t>(width);
    for (std::size_t y = 0; y < static_cast<std::size_t>(height); ++y) {
        // With `plane` 0, as grey callers pass it, all three bytes read the same sample, so grey
        // turns into RGB without building planes; for example, sample 5 of a row fills bytes 15 to
        // 17 of the output row.
        std::uint8_t* out = rows.bits + y * rows.stride;
        const std::uint8_t* in = red + y * w;
        for (std::size_t x = 0; x < w; ++x, out += 3) {
            out[0] = in[x];
            out[1] = in[plane + x];
            out[2] = in[2 * plane + x];
        }
    }
    return finish_rows(1, width, height, out_width, out_height);
}

// Formats 2 to 7 go through a 24-bit record, rows padded to 4 bytes, bottom row first.
std::int32_t planes_to_record(std::span<const std::uint8_t> planes, std::int32_t width, std::int32_t height,
                              bitmap_image& record)
{
    // 24 bits a pixel, in the layout allocate_bitmap_image sets up for this flag.
    record.bmp_layout = 1;
    // Negative sizes are clamped to zero before they are stored unsigned.
    record.width = static_cast<std::uint32_t>(std::max(width, 0));
    record.height = static_cast<std::uint32_t>(std::max(height, 0));
    record.bits_per_pixel = 24;
    // A failed allocation returns its code and no planes are read.
    if (auto code = allocate_bitmap_image(record); code != 0)
        return code;
    const std::size_t w = record.width;
    const std::size_t h = record.height;
    const std::size_t plane = w * h;
    // Needs three full planes: a 4 by 3 picture needs at least 36 bytes, and a shorter buffer
    // releases the record and returns kRasterBadSize.
    if (planes.size() < plane * 3) {
        free_bitmap_image(record);
        set_last_image_error(kRasterBadSize);
        return kRasterBadSize;
    }
    for (std::size_t r = 0; r < h; ++r) {
        // Picture row r goes to record row h-1-r, so the top picture row is stored last.
        auto* row = record.row(static_cast<std::uint32_t>(h - 1 - r));
        for (std::size_t c = 0; c < w; ++c) {
            // Each pixel is stored blue, green, red: blue from the third plane, red from the
            // first.
            row[3 * c] = planes[2 * plane + r * w + c];
            row[3 * c + 1] = planes[plane + r * w + c];
            row[3 * c + 2] = planes[r * w + c];
        }
    }
    return 0;
}

// The first `length` bytes of an encoder's output: 1, or -1 when it gave none.
std::int32_t take_encoded(std::vector<std::uint8_t>& bytes, std::int32_t length, std::vector<std::uint8_t>& out)
{
    // A length of zero or less, or one beyond the buffer, counts as no output; otherwise the
    // buffer is trimmed and moved into `out`.
    if (length <= 0 || static_cast<std::size_t>(length) > bytes.size())
        return -1;
    bytes.resize(static_cast<std::size_t>(length));
    out = std::move(bytes);
    return 1;
}

std::int32_t encode_wsq(std::span<const std::uint8_t> planes, std::int32_t width, std::int32_t height,
                        std::vector<std::uint8_t>& out)
{
    // No count from image_byte_count, or fewer than three planes of that size, gives -1 before
    // anything is encoded.
    auto count = image_byte_count(width, height);
    if (!count || planes.size() < static_cast<std::size_t>(*count) * 3)
        return -1;
    const std::size_t plane = static_cast<std::size_t>(*count);
    std::vector<std::uint8_t> grey(plane);
    // Grey is the integer mean of the three samples, computed in int so 255+255+255 does not wrap;
    // for example, (255+0+0)/3 gives 85.
    for (std::size_t p = 0; p < plane; ++p)
        grey[p] = static_cast<std::uint8_t>((planes[p] + planes[plane + p] + planes[2 * plane + p]) / 3);
    // The encoder always receives a comment: an empty one when none has been set.
    if (get_image_comment() == nullptr)
        set_image_comment("");
    const auto& settings = codec_settings();
    std::vector<std::uint8_t> stream;
    std::int32_t length = 0;
    // Bit rate, depth and resolution come from the global settings, and the comment from the last
    // one read or set.
    auto code = wsq_encode_1(stream, length, static_cast<float>(settings.wsq_bitrate), grey.data(), width, height,
                             settings.wsq_depth, settings.image_ppi, get_image_comment());
    if (code < 0)
        return code;
    return take_encoded(stream, length, out);
}

// The SGI RGB and TGA writers' steps, as write_raster_file takes them, into memory.
std::int32_t encode_raster(std::int32_t format, const std::string& name, std::span<const std::uint8_t> planes,
                           std::int32_t width, std::int32_t height, std::vector<std::uint8_t>& out)
{
    bitmap_image record;
    auto code = planes_to_record(planes, width, height, record);
    if (code == 0) {
        // Clears the recorded error before encoding; it is set again below with the final code.
        set_last_image_error(0);
        try {
            // Out-of-memory inside either encoder becomes kRasterNoMemory rather than leaving the
            // function.
            code = format == kFormatSgiRgb ? encode_sgi_rgb(record, name.c_str(), out) : encode_tga(record, out);
        } catch (const std::bad_alloc&) {
            code = kRasterNoMemory;
        }
    }
    set_last_image_error(code);
    // A zero raster code becomes 1, and any other is returned negated.
    return code == 0 ? 1 : -code;
}

// Encodes into `out` and returns 1 on success, 0 for formats with no in-memory encoder here (BMP
// to JPEG and any other), or the encoder's negative code.
std::int32_t encode_image_file_steps(const std::string& name, std::int32_t format, std::int32_t width,
                                     std::int32_t height, std::span<const std::uint8_t> planes,
                                     std::vector<std::uint8_t>& out)
{
    switch (format) {
    case kFormatWsq:
        return encode_wsq(planes, width, height, out);
    case kFormatSgiRgb:
    case kFormatTga:
        return encode_raster(format, name, planes, width, height, out);
    case kFormatJp2:
    case kFormatJpc: {
        std::vector<std::uint8_t> bytes;
        std::int32_t length = 0;
        auto code = jpeg2000_encode_mem(planes, width, height, bytes, length, format == kFormatJp2 ? "jp2" : "jpc");
        if (code < 0)
            return code;
        return take_encoded(bytes, length, out);
    }
    case kFormatPbm:
    case kFormatPgm:
    case kFormatPpm: {
        std::vector<std::uint8_t> bytes;
        std::int32_t length = 0;
        // Success is judged by take_encoded from the length each writer reports.
        if (format == kFormatPbm)
            write_pbm_mem(planes, width, height, bytes, length);
        else if (format == kFormatPgm)
            write_pgm_mem(planes, width, height, bytes, length);
        else
            write_ppm_mem(planes, width, height, bytes, length);
        return take_encoded(bytes, length, out);
    }
    default:
        return 0;
    }
}

std::int32_t write_image_file_steps(const char* utf8_path, std::int32_t format, std::int32_t width,
                                    std::int32_t height, std::span<const std::uint8_t> planes)
{
    // An empty name, meaning an unknown format or a null path, ends with 0.
    const std::string name = image_file_output_name(utf8_path, format);
    if (name.empty())
        return 0;
    // These formats are only checked: the record is built and its result recorded as the last
    // error, but 1 is returned either way.
    if (format >= kFormatBmp && format <= kFormatJpeg) {
        // The windows write these; only the picture is checked here.
        bitmap_image record;
        set_last_image_error(planes_to_record(planes, width, height, record));
        return 1;
    }
    std::vector<std::uint8_t> bytes;
    const std::int32_t code = encode_image_file_steps(name, format, width, height, planes, bytes);
    if (code != 1)
        return code;
    // SGI RGB and TGA are saved by save_raster_file, which returns 0 or a raster code; a nonzero
    // code is recorded and returned negated.
    if (format == kFormatSgiRgb || format == kFormatTga) {
        const std::int32_t saved = save_raster_file(name.c_str(), bytes);
        set_last_image_error(saved);
        return saved == 0 ? 1 : -saved;
    }
    // The other formats are saved whole: 1, or the save's negative code.
    return save_whole_file(name, bytes);
}

}  // namespace

// Returns the IHDR colour type byte, or -1 when the fixed head does not match or the data ends
// before that byte.
std::int32_t png_colour_type(std::span<const std::uint8_t> data)
{
    // Signature, IHDR's length (13) and type, then width, height, bit depth and colour type.
    static constexpr std::uint8_t kHead[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n',
                                             0,    0,   0,   13,  'I',  'H',  'D',  'R'};
    // 16 head bytes, then 4 bytes of width, 4 of height and 1 of bit depth: offset 16 + 9 = 25, so
    // at least 26 bytes are needed.
    constexpr std::size_t kColourType = sizeof kHead + 9;
    if (data.size() <= kColourType || !std::equal(std::begin(kHead), std::end(kHead), data.begin()))
        return -1;
    return data[kColourType];
}

// The suffix is appended, not swapped in, so a path with another extension keeps it before the new
// suffix; a path whose extension key already matches the format is used as it is.
std::string image_file_output_name(const char* utf8_path, std::int32_t format)
{
    if (!known_format(format) || utf8_path == nullptr)
        return {};
    std::string name = utf8_path;
    const auto& wanted = kFormatNames[format];
    if (extension_key(utf8_path).value_or("") != wanted.key)
        name += wanted.appended;
    return name;
}

std::int32_t read_image_file(const char* utf8_path, std::int32_t& out_width, std::int32_t& out_height,
                             std::vector<std::uint8_t>& out_planes)
{
    // Same read with the stored kind discarded.
    StoredPictureKind kind;
    return read_image_file(utf8_path, out_width, out_height, out_planes, kind);
}

std::int32_t read_image_file(const char* utf8_path, std::int32_t& out_width, std::int32_t& out_height,
                             std::vector<std::uint8_t>& out_planes, StoredPictureKind& out_kind)
{
    auto key = extension_key(utf8_path);
    // Without an extension key this returns 8 and leaves the outputs untouched.
    if (!key)
        return 8;
    try {
        // Formats are tried in this order: grey decoders, netpbm, JP2, JPC, TIF, and the generic
        // raster reader for every other key.
        if (const grey_decoder decoder = grey_decoder_of(*key))
            return read_grey_path(utf8_path, decoder, out_width, out_height, out_planes, out_kind);
        if (const NetpbmReader* reader = netpbm_reader(*key))
            return read_netpbm_path(utf8_path, *reader, out_width, out_height, out_planes, out_kind);
        if (*key == "JP2")
            return read_planes_path(utf8_path, read_jp2, out_width, out_height, out_planes, out_kind);
        if (*key == "JPC")
            return read_planes_path(utf8_path, read_jpc, out_width, out_height, out_planes, out_kind);
        // TIF is not decoded here: success with empty outputs and the last error cleared.
        if (*key == "TIF") {
            set_last_image_error(0);
            return clear_outputs(1, out_width, out_height, out_planes);
        }
        return read_raster_path(utf8_path, out_width, out_height, out_planes, out_kind);
    } catch (const std::bad_alloc&) {
        return clear_outputs(-3, out_width, out_height, out_planes);
    }
}

// Same dispatch as read_image_file, but samples go straight into rows the target provides, without
// a raster record; this function does not catch out-of-memory itself.
std::int32_t read_rows_without_record(const char* utf8_path, const std::string& key, const RgbPictureTarget& target,
                                      std::int32_t& out_width, std::int32_t& out_height, StoredPictureKind& out_kind)
{
    std::int32_t width = 0, height = 0;
    if (const grey_decoder decoder = grey_decoder_of(key)) {
        std::vector<std::uint8_t> grey;
        if (auto code = decoder(utf8_path, grey, width, height); code < 0)
            return finish_rows(code, 0, 0, out_width, out_height);
        out_kind = grey_kind(decoder);
        // Grey samples go in with a plane distance of 0, so each sample fills all three bytes of
        // its pixel.
        return samples_to_rows(grey.data(), 0, width, height, target, out_width, out_height);
    }
    if (const NetpbmReader* reader = netpbm_reader(key)) {
        std::vector<std::uint8_t> file;
        if (auto code = load_whole_file(utf8_path, file); code != 0)
            return finish_rows(code, 0, 0, out_width, out_height);
        // The netpbm rows reader fills the target itself, and a negative code ends with a 0x0
        // size.
        if (auto code = reader->rows(file, target, width, height); code < 0)
            return finish_rows(code, 0, 0, out_width, out_height);
        out_kind = reader->kind;
        return finish_rows(1, width, height, out_width, out_height);
    }
    if (key == "JP2" || key == "JPC") {
        // The decoding process's rows are red, green, blue already: row by row into the target's.
        std::vector<std::uint8_t> file;
        if (auto code = load_whole_file(utf8_path, file); code != 0)
            return finish_rows(code, 0, 0, out_width, out_height);
        // No decoded rows counts as failure with -1.
        const Jpeg2000Rows decoded = jpeg2000_decode_rows(file, key == "JP2" ? "jp2" : "jpc");
        if (decoded.rows.empty())
            return finish_rows(-1, 0, 0, out_width, out_height);
        out_kind.grey = decoded.facts.components == 1;
        out_kind.binary = out_kind.grey && decoded.facts.bits == 1;
        out_kind.alpha = false;
        const RgbRows rows = target(decoded.width, decoded.height);
        const auto row_bytes = static_cast<std::size_t>(decoded.width) * 3;
        // Unlike the grey path, this path also rejects a stride shorter than one RGB row.
        if (rows.bits == nullptr || rows.stride < row_bytes)
            return finish_rows(-3, 0, 0, out_width, out_height);
        // Each decoded row is already in RGB order, so it is copied whole into its output row.
        for (std::int32_t y = 0; y < decoded.height; ++y)
            std::memcpy(rows.bits + static_cast<std::size_t>(y) * rows.stride, decoded.rows.row(static_cast<std::size_t>(y)),
                        row_bytes);
        return finish_rows(1, decoded.width, decoded.height, out_width, out_height);
    }
    // TIF: the windows read those.
    set_last_image_error(0);
    // Every key not matched above, not only TIF, ends here with 1 and a 0x0 size.
    return finish_rows(1, 0, 0, out_width, out_height);
}

std::int32_t encode_image_file(const char* utf8_path, std::int32_t format, std::int32_t width, std::int32_t height,
                               std::span<const std::uint8_t> planes, std::vector<std::uint8_t>& out)
{
    // Cleared first, so `out` is empty on every result that is not 1.
    out.clear();
    const std::string name = image_file_output_name(utf8_path, format);
    // Unknown formats and BMP to JPEG return 0 here without the picture check write_image_file
    // does.
    if (name.empty() || (format >= kFormatBmp && format <= kFormatJpeg))
        return 0;
    try {
        return encode_image_file_steps(name, format, width, height, planes, out);
    } catch (const std::bad_alloc&) {
        return -3;
    }
}

std::int32_t write_image_file(const char* utf8_path, std::int32_t format, std::int32_t width, std::int32_t height,
                              std::span<const std::uint8_t> planes)
{
    // Out-of-memory anywhere in naming, checking, encoding or saving becomes -3.
    try {
        return write_image_file_steps(utf8_path, format, width, height, planes);
    } catch (const std::bad_alloc&) {
        return -3;
    }
}

}  // namespace codec
