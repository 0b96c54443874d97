// read_image_file over a temporary file. The format comes from the data's magic bytes when they
// have one (so seed files keep their format), otherwise from the trailing input byte.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "codec/codec_settings.h"
#include "codec/image_file.h"
#include "codec/jpeg/jpeg2000.h"
#include "codec/raster/raster_image.h"

namespace {

// When sniffing finds no format, the trailing input byte modulo these 19 entries picks one; for
// example, a last byte of 20 gives 20 % 19 = 1, which is "TGA".
const char* const kExtensions[] = {"tga", "TGA", "rgb", "cel", "gif", "psd", "iff", "pcx", "wsq", "jp2",
                                   "jpc", "pbm", "pgm", "ppm", "bin", "tif", "png", "jpeg", "xyz"};

bool starts_with(const std::uint8_t* data, std::size_t size, const char* magic, std::size_t length)
{
    // The size test runs first, so memcmp never reads past the input, and an input shorter than
    // the magic never matches.
    return size >= length && std::memcmp(data, magic, length) == 0;
}

// The first matching signature in this order wins; null means no match, and the caller then uses
// the trailing byte instead.
const char* sniff(const std::uint8_t* data, std::size_t size)
{
    if (starts_with(data, size, "GIF8", 4))
        return "gif";
    if (starts_with(data, size, "8BPS", 4))
        return "psd";
    if (starts_with(data, size, "FORM", 4))
        return "iff";
    if (starts_with(data, size, "\x01\xDA", 2))
        return "rgb";
    // The second form looks at bytes 4 and 5, so it needs at least six bytes.
    if (starts_with(data, size, "\x19\x91", 2) || (size >= 6 && data[5] == 0xAF && (data[4] == 0x11 || data[4] == 0x12)))
        return "cel";
    if (starts_with(data, size, "\xFF\xA0", 2))
        return "wsq";
    if (starts_with(data, size, "\xFF\x4F", 2))
        return "jpc";
    if (starts_with(data, size, "\x00\x00\x00\x0CjP", 6))
        return "jp2";
    // A digit of 1 or 4 gives pbm, 2 or 5 gives pgm, and 3 or 6 gives ppm.
    if (size >= 2 && data[0] == 'P' && data[1] >= '1' && data[1] <= '6')
        return (data[1] == '1' || data[1] == '4') ? "pbm" : (data[1] == '2' || data[1] == '5') ? "pgm" : "ppm";
    if (size >= 128 && data[0] == 10 && data[1] <= 5)
        return "pcx";
    return nullptr;
}

// The paths written so far, all removed at exit. A name is added only when it differs from the
// last one added.
std::vector<std::string> created;

void remove_created()
{
    for (const auto& name : created)
        std::remove(name.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The static initialiser registers the cleanup once per process, however many inputs run.
    static bool once = [] {
        std::atexit(remove_created);
        return true;
    }();
    (void)once;
    // Smaller pictures than the program allows keep every run fast.
    codec::raster_state().max_pixels = std::int64_t{1} << 18;

    const char* extension = sniff(data, size);
    if (extension == nullptr) {
        if (size == 0)
            return 0;
        extension = kExtensions[data[size - 1] % (sizeof kExtensions / sizeof kExtensions[0])];
        // The selector byte is dropped, so it is not written to the file.
        --size;
    }
    // The flag comes from the low bit of the first data byte, or is 0 when no data remain.
    codec::set_raw_type8_params(64, 48, size > 0 ? data[0] & 1 : 0);
    // The insertion reads the packet headers before anything decodes the data.
    if (std::strcmp(extension, "jp2") == 0 || std::strcmp(extension, "jpc") == 0)
        (void)codec::jpeg2000_lossless({data, size});
    // ... and the colour type from a PNG header.
    if (std::strcmp(extension, "png") == 0)
        (void)codec::png_colour_type({data, size});

    const char* folder = std::getenv("TMPDIR");
    // The process id keeps parallel fuzz processes apart, and the extension tells the reader the
    // chosen format.
    std::string name = std::string(folder && *folder ? folder : "/tmp") + "/fuzz-read-image-file-" +
                       std::to_string(::getpid()) + "." + extension;
    std::FILE* file = std::fopen(name.c_str(), "wb");
    if (file == nullptr)
        return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    if (created.empty() || created.back() != name)
        created.push_back(name);

    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> planes;
    auto result = codec::read_image_file(name.c_str(), width, height, planes);
    // On success the three colour planes follow one another, each width times height bytes.
    if (result == 1 && planes.size() != std::size_t(width) * std::size_t(height) * 3)
        std::abort();
    // A failed read must leave every output empty.
    if (result < 0 && (width != 0 || height != 0 || !planes.empty()))
        std::abort();
    // The viewer's read straight into a picture's rows gives the same picture.
    std::vector<std::uint8_t> rows;
    // Each call allocates a zeroed buffer of w times h pixels, three bytes each, and returns it
    // with a row stride of 3w.
    const codec::RgbPictureTarget target = [&rows](std::int32_t w, std::int32_t h) -> codec::RgbRows {
        rows.assign(std::size_t(w) * std::size_t(h) * 3, 0);
        return {rows.data(), std::size_t(w) * 3};
    };
    std::int32_t rows_width = 0;
    std::int32_t rows_height = 0;
    codec::StoredPictureKind kind;
    if (codec::read_image_file_rgb(name.c_str(), target, rows_width, rows_height, kind) != result ||
        rows_width != width || rows_height != height)
        std::abort();
    const std::size_t plane = std::size_t(width) * std::size_t(height);
    // Runs only on success. It compares interleaved rows with the planar planes: for a 2 by 1
    // picture, plane is 2, and green of pixel 1 is rows[4] against planes[3].
    for (std::size_t i = 0; result == 1 && i < plane; ++i)
        for (std::size_t c = 0; c < 3; ++c)
            if (rows[3 * i + c] != planes[c * plane + i])
                std::abort();
    return 0;
}
