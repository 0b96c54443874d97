/*
 * Uses libtiff as an independent Group 4 codec for the tests. Each function writes a single-strip
 * bilevel TIFF to a file in its own TempDir and reads it back. libtiff_g4_decode stores a given
 * stream as the raw strip and lets libtiff decode the scanlines. libtiff_g4_encode lets libtiff
 * code the rows and returns the raw strip. libtiff_first_strip takes a whole TIFF file and returns
 * its first strip both raw and decoded.
 */
#include "tests/codec/bitonal/libtiff_group4.h"

#include "support/test_support.h"

#include <tiffio.h>

#include <algorithm>

namespace test_support {
namespace {

std::optional<std::vector<std::uint8_t>> read_rows(TIFF* tiff, std::int32_t width, std::int32_t height)
{
    const std::size_t row_bytes = static_cast<std::size_t>((width + 7) / 8);
    // A scanline size other than the packed row size means the file's width or bit depth differs
    // from the caller's, so its rows could not be compared byte for byte.
    if (static_cast<std::size_t>(TIFFScanlineSize(tiff)) != row_bytes)
        return std::nullopt;
    std::vector<std::uint8_t> rows(row_bytes * static_cast<std::size_t>(height));
    // Rows are read in order from 0, since libtiff reads a compressed strip's scanlines
    // sequentially.
    for (std::int32_t r = 0; r < height; ++r) {
        if (TIFFReadScanline(tiff, rows.data() + static_cast<std::size_t>(r) * row_bytes, static_cast<std::uint32_t>(r)) < 0)
            return std::nullopt;
    }
    return rows;
}

void set_bilevel_fields(TIFF* tiff, std::int32_t width, std::int32_t height)
{
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(height));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    // MINISWHITE makes a 1 bit black, the same sense as the packed test rows.
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tiff, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // One strip holds the whole picture, so strip 0 is the entire Group 4 stream.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, static_cast<std::uint32_t>(height));
}

}  // namespace

std::optional<std::vector<std::uint8_t>> libtiff_g4_decode(std::span<const std::uint8_t> stream, std::int32_t width,
                                                           std::int32_t height)
{
    TempDir dir;
    const auto path = (dir.path() / "ours.tif").string();
    TIFF* out = TIFFOpen(path.c_str(), "w");
    if (!out)
        return std::nullopt;
    set_bilevel_fields(out, width, height);
    // TIFFWriteRawStrip takes a non-const buffer, so the span's bytes are copied first.
    std::vector<std::uint8_t> copy(stream.begin(), stream.end());
    TIFFWriteRawStrip(out, 0, copy.data(), static_cast<tmsize_t>(copy.size()));
    // Closing writes the file out before it is opened again for reading.
    TIFFClose(out);
    TIFF* in = TIFFOpen(path.c_str(), "r");
    if (!in)
        return std::nullopt;
    auto rows = read_rows(in, width, height);
    TIFFClose(in);
    return rows;
}

std::vector<std::uint8_t> libtiff_g4_encode(std::span<const std::uint8_t> rows, std::int32_t width,
                                            std::int32_t height)
{
    TempDir dir;
    const auto path = (dir.path() / "theirs.tif").string();
    TIFF* out = TIFFOpen(path.c_str(), "w");
    if (!out)
        return {};
    set_bilevel_fields(out, width, height);
    const std::size_t row_bytes = static_cast<std::size_t>((width + 7) / 8);
    std::vector<std::uint8_t> row(row_bytes);
    for (std::int32_t r = 0; r < height; ++r) {
        std::copy_n(rows.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(r) * row_bytes), row_bytes,
                    row.begin());
        // Each row goes through a scratch buffer because TIFFWriteScanline takes a non-const one.
        TIFFWriteScanline(out, row.data(), static_cast<std::uint32_t>(r), 0);
    }
    TIFFClose(out);
    TIFF* in = TIFFOpen(path.c_str(), "r");
    if (!in)
        return {};
    // The buffer is sized from strip 0's byte count. A failed read below leaves an empty result,
    // which callers treat as failure.
    std::vector<std::uint8_t> raw(static_cast<std::size_t>(TIFFRawStripSize(in, 0)));
    const tmsize_t got = TIFFReadRawStrip(in, 0, raw.data(), static_cast<tmsize_t>(raw.size()));
    TIFFClose(in);
    raw.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return raw;
}

std::optional<TiffStrip> libtiff_first_strip(std::span<const std::uint8_t> tiff_file)
{
    TempDir dir;
    const auto path = dir.path() / "whole.tif";
    write_file(path, std::vector<std::uint8_t>(tiff_file.begin(), tiff_file.end()));
    TIFF* in = TIFFOpen(path.string().c_str(), "r");
    if (!in)
        return std::nullopt;
    TiffStrip strip;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // A missing tag leaves width or height at 0.
    TIFFGetField(in, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(in, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetField(in, TIFFTAG_COMPRESSION, &strip.compression);
    strip.width = static_cast<std::int32_t>(width);
    strip.height = static_cast<std::int32_t>(height);
    strip.raw.resize(static_cast<std::size_t>(TIFFRawStripSize(in, 0)));
    const tmsize_t got = TIFFReadRawStrip(in, 0, strip.raw.data(), static_cast<tmsize_t>(strip.raw.size()));
    strip.raw.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    // The same strip is decoded by libtiff after its raw bytes were taken, so the raw and the
    // decoded rows match each other.
    auto rows = read_rows(in, strip.width, strip.height);
    TIFFClose(in);
    if (!rows)
        return std::nullopt;
    strip.rows = std::move(*rows);
    return strip;
}

}  // namespace test_support
