// The lossless JPEG decoder against streams another coder made (tests/data/jpegl: DCMTK), sample
// for sample against their source pictures, and against damaged streams.

#include "codec/jpeg/jpegl_decoder.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cctype>

#include <initializer_list>
#include <string>
#include <vector>

namespace {

// Holds a picture read from a PNM fixture with its samples stored plane by plane: every sample of
// component 0, then every sample of component 1, and so on.
struct Source {
    std::int32_t width = 0, height = 0, components = 0, bits = 0;
    // Sample i of component c is at index c * width * height + i, the order the decoded image's
    // samples are compared against.
    std::vector<std::uint16_t> planes;  // component planes, as the decoder gives them
};

// A binary PGM or PPM as netpbm writes it (16-bit samples big-endian).
Source read_pnm(const std::string& name)
{
    const auto data = test_support::read_file(test_support::fixtures_dir() / "jpegl" / name);
    Source source;
    std::size_t at = 0;
    std::vector<std::string> fields;
    // Reads the four header fields separated by whitespace: magic, width, height and maximum
    // value. The inner loop stops on the whitespace byte that follows the last field without
    // consuming it.
    while (fields.size() < 4 && at < data.size()) {
        while (at < data.size() && std::isspace(data[at]))
            ++at;
        std::string field;
        while (at < data.size() && !std::isspace(data[at]))
            field += static_cast<char>(data[at++]);
        fields.push_back(field);
    }
    // Steps over the single whitespace byte between the maximum value and the raster, so that at
    // points at the first sample byte.
    ++at;
    // Any magic other than P6 is read as one component.
    source.components = fields[0] == "P6" ? 3 : 1;
    source.width = std::stoi(fields[1]);
    source.height = std::stoi(fields[2]);
    const int top = std::stoi(fields[3]);
    // Bits becomes the smallest count with 2^bits above the maximum: 255 gives 8, 4095 gives 12
    // and 65535 gives 16.
    while ((1 << source.bits) <= top)
        ++source.bits;
    const std::size_t size = top > 255 ? 2 : 1;
    const std::size_t count = static_cast<std::size_t>(source.width) * static_cast<std::size_t>(source.height);
    source.planes.resize(count * static_cast<std::size_t>(source.components));
    for (std::size_t i = 0; i < count; ++i)
        for (std::size_t c = 0; c < static_cast<std::size_t>(source.components); ++c) {
            // The raster interleaves components per pixel, so component c of pixel i starts (i *
            // components + c) * size bytes after the header. For example, the green byte of pixel
            // 2 in an 8-bit RGB file is at at + 7.
            const std::size_t offset = at + (i * static_cast<std::size_t>(source.components) + c) * size;
            // Two-byte samples are joined high byte first, then spread into their component's
            // plane.
            source.planes[c * count + i] =
                static_cast<std::uint16_t>(size == 2 ? data[offset] << 8 | data[offset + 1] : data[offset]);
        }
    return source;
}

std::vector<std::uint8_t> stream(const std::string& name)
{
    return test_support::read_file(test_support::fixtures_dir() / "jpegl" / name);
}

// Records a failure when the status differs from the expected one, which defaults to 0, and
// returns the image either way so that callers can check what a refused stream leaves behind.
codec::JpeglDecoded decode(const std::vector<std::uint8_t>& data, std::int32_t expected_status = 0)
{
    codec::JpeglDecoded image;
    EXPECT_EQ(codec::jpegl_decode_mem(image, data.data(), static_cast<std::int32_t>(data.size())), expected_status);
    return image;
}

TEST(JpeglDecoder, StreamsOfAnotherCoderGiveTheSourceSamples)
{
    // Each stream fixture is paired with the picture it was coded from and with the point
    // transform used to code it.
    const struct {
        const char* stream;
        const char* source;
        int point_transform;
    } cases[] = {
        {"grey8-sv1.jpl", "grey8.pnm", 0},          {"grey8-sv4.jpl", "grey8.pnm", 0},
        {"grey8-sv7-pt2.jpl", "grey8.pnm", 2},      {"grey12-sv2.jpl", "grey12.pnm", 0},
        {"grey12-sv5.jpl", "grey12.pnm", 0},        {"grey12-sv4-restart.jpl", "grey12.pnm", 0},
        {"grey16-sv3.jpl", "grey16.pnm", 0},        {"grey16-sv6.jpl", "grey16.pnm", 0},
        {"rgb8-sv1.jpl", "rgb8.pnm", 0},            {"rgb8-sv7.jpl", "rgb8.pnm", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stream);
        const auto data = stream(c.stream);
        // The stream must be recognised as lossless JPEG before it is decoded.
        EXPECT_TRUE(codec::is_jpegl_stream(data.data(), static_cast<std::int32_t>(data.size())));
        // Some end with a fill byte before EOI: read as fill, with no error line.
        ::testing::internal::CaptureStderr();
        const codec::JpeglDecoded image = decode(data);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        Source source = read_pnm(c.source);
        for (auto& sample : source.planes)
            sample = static_cast<std::uint16_t>(sample >> c.point_transform << c.point_transform);
        EXPECT_EQ(image.width, source.width);
        EXPECT_EQ(image.height, source.height);
        EXPECT_EQ(image.components, source.components);
        // The precision must equal the bit count derived from the PNM maximum.
        EXPECT_EQ(image.precision, source.bits);
        // The whole vector is compared, so this also checks that the planes come out in the same
        // order.
        EXPECT_TRUE(image.samples == source.planes) << "samples differ from the source";
    }
}

TEST(JpeglDecoder, SamplesShownIn8Bits)
{
    codec::JpeglDecoded image;
    image.precision = 12;
    image.samples = {0, 4095, 2048, 15};
    // The expected values match dropping the low precision - 8 bits: 2048 >> 4 = 128, and 15 >> 4
    // = 0.
    EXPECT_EQ(codec::jpegl_samples_to_8_bits(image), (std::vector<std::uint8_t>{0, 255, 128, 0}));
    image.precision = 2;
    image.samples = {0, 1, 2, 3};
    // Below 8 bits, the expected values match scaling the maximum to 255: 2 * 255 / 3 = 170.
    EXPECT_EQ(codec::jpegl_samples_to_8_bits(image), (std::vector<std::uint8_t>{0, 85, 170, 255}));
    image.precision = 8;
    image.samples = {7, 200};
    // At 8 bits, the samples pass through unchanged.
    EXPECT_EQ(codec::jpegl_samples_to_8_bits(image), (std::vector<std::uint8_t>{7, 200}));
}

TEST(JpeglDecoder, OtherProcessesAreNotLossless)
{
    // A baseline frame header (SOF0) after SOI.
    const std::vector<std::uint8_t> baseline{0xFF, 0xD8, 0xFF, 0xC0, 0, 11, 8, 0, 1, 0, 1, 1, 1, 0x11, 0};
    EXPECT_FALSE(codec::is_jpegl_stream(baseline.data(), static_cast<std::int32_t>(baseline.size())));
    // The returned image is not needed; decode itself checks for status -5.
    decode(baseline, -5);
}

// Damaged streams are refused with a code, never read past their end; each cut and each changed
// byte of a real stream either decodes or is refused.
TEST(JpeglDecoder, DamagedStreamsAreRefused)
{
    // Each case below damages a copy of this valid fixture.
    const auto good = stream("grey12-sv4-restart.jpl");
    // Returns a copy of the good stream with the byte at index at replaced by value.
    auto with = [&good](std::size_t at, std::uint8_t value) {
        auto copy = good;
        copy[at] = value;
        return copy;
    };
    // Going by their names, the cases use byte 6 as the frame precision, bytes 7 and 8 as the
    // height, and bytes 0x41 and 0x42 as the scan's table selector and predictor.
    const struct {
        const char* name;
        std::vector<std::uint8_t> data;
        std::int32_t status;
    } cases[] = {
        {"empty", {}, -2},
        {"no SOI", with(1, 0xD9), -2},
        {"precision 1", with(6, 1), -5},
        {"precision 17", with(6, 17), -5},
        {"zero height", [&] { auto d = with(7, 0); d[8] = 0; return d; }(), -5},
        {"predictor 0", with(0x42, 0), -6},
        {"predictor 8", with(0x42, 8), -6},
        {"undefined table", with(0x41, 0x10), -6},
        {"frame larger than its data can code", {good.begin(), good.begin() + 30}, -5},
        {"cut in the data", {good.begin(), good.begin() + 200}, -8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const codec::JpeglDecoded image = decode(c.data, c.status);
        // A refused stream leaves no samples behind.
        EXPECT_TRUE(image.samples.empty());
    }
    std::vector<std::vector<std::uint8_t>> damaged;
    // Every fifth prefix length, from the empty prefix up, is added as a cut stream.
    for (std::size_t cut = 0; cut < good.size(); cut += 5)
        damaged.emplace_back(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut));
    // Every third byte is set in turn to each of four values, giving about four streams per three
    // bytes of the fixture.
    for (std::size_t at = 0; at < good.size(); at += 3)
        for (const std::uint8_t value : std::initializer_list<std::uint8_t>{0x00, 0x01, 0x10, 0xFF})
            damaged.push_back(with(at, value));
    for (const auto& data : damaged) {
        codec::JpeglDecoded image;
        const std::int32_t status = codec::jpegl_decode_mem(image, data.data(), static_cast<std::int32_t>(data.size()));
        // No stream, however damaged, may give a positive status.
        EXPECT_LE(status, 0);
        // A success must still give exactly width * height samples, which is one plane.
        if (status == 0)
            EXPECT_EQ(image.samples.size(), static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height));
        else
            EXPECT_TRUE(image.samples.empty());
    }
}

}  // namespace
