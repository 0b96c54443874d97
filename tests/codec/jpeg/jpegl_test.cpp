// Lossless JPEG header operations, on streams made here.
#include "codec/markers/byte_stream.h"
#include "codec/jpeg/jpegl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Each put function writes at length and advances it, and is bounded by capacity(). The 1024 bytes
// are the most any stream built here may take. written() copies only the bytes written so far.
struct Writer {
    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(1024);
    std::int32_t length = 0;
    std::uint8_t* data() { return bytes.data(); }
    std::int32_t capacity() const { return static_cast<std::int32_t>(bytes.size()); }
    std::vector<std::uint8_t> written() const { return {bytes.begin(), bytes.begin() + length}; }
};

// SOI, JFIF, NIST_COM (and the caller's comment), DHT, SOF3, SOS, a byte of data, EOI.
std::vector<std::uint8_t> lossless_stream(const char* comment, const codec::ImageDescriptionJpegl& image)
{
    Writer w;
    EXPECT_EQ(codec::putc_ushort(codec::kSoiJpeg, w.data(), w.capacity(), w.length), 0);
    std::optional<codec::JfifHeader> jfif;
    // JFIF units 1 with 500 by 500 density, matching the 500 ppi given to NIST_COM.
    codec::setup_jfif_header(jfif, 1, 500, 500);
    EXPECT_EQ(codec::putc_jfif_header(*jfif, w.data(), w.capacity(), w.length), 0);
    // The NIST_COM segment carries the image's size, depth, sampling factors and first predictor,
    // with ppi 500 and lossy 0.
    EXPECT_EQ(codec::putc_nistcom_jpegl(comment, image.width, image.height, image.depth, 500, 0, image.components,
                                        image.h.data(), image.v.data(), image.predictor[0], w.data(), w.capacity(),
                                        w.length),
              0);
    codec::JpeglHuffmanTables tables;
    tables[0].emplace();
    // One frequency per code length, 16 in all; the table is built for slot 0 only, and its id and
    // code counts are taken from the build.
    tables[0]->freq = {5, 9, 3, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(codec::build_huffman_tables_jpegl(tables, 1), 0);
    EXPECT_EQ(codec::putc_huffman_table(codec::kDhtJpeg, tables[0]->table_id, tables[0]->bits.data(),
                                        tables[0]->values.data(), w.data(), w.capacity(), w.length),
              0);
    std::optional<codec::FrameHeaderJpegl> frame;
    EXPECT_EQ(codec::setup_frame_header_jpegl(frame, image), 0);
    EXPECT_EQ(codec::putc_frame_header_jpegl(*frame, w.data(), w.capacity(), w.length), 0);
    std::optional<codec::ScanHeader> scan;
    // The scan header is made for scan 0 of the image.
    EXPECT_EQ(codec::setup_scan_header(scan, image, 0), 0);
    EXPECT_EQ(codec::putc_scan_header(*scan, w.data(), w.capacity(), w.length), 0);
    // One byte of entropy-coded data, then the EOI marker.
    const std::uint8_t tail[3] = {0x5A, 0xFF, 0xD9};
    EXPECT_EQ(codec::putc_bytes(tail, 3, w.data(), w.capacity(), w.length), 0);
    return w.written();
}

// The SOF3 marker bytes, used to find the frame header inside a built stream.
constexpr std::uint8_t kSof3[2] = {0xFF, 0xC3};

// The test image is 320x240 with predictor 4. Depth and component count stay at their defaults,
// which the read-back test expects to be 8 bits and one component.
codec::ImageDescriptionJpegl grey_image()
{
    codec::ImageDescriptionJpegl image;
    image.width = 320;
    image.height = 240;
    image.predictor = {4, 1, 1, 1};
    return image;
}

TEST(JpegLossless, HeadersWrittenReadBackAsTheyWere)
{
    const auto stream = lossless_stream("scanned by hand", grey_image());
    codec::ByteCursor cursor(stream);
    std::uint16_t marker = 0;
    // Markers are read in the order lossless_stream wrote them, each checked against the class of
    // marker allowed at that point.
    ASSERT_EQ(codec::getc_marker_jpegl(marker, codec::kSoiJpeg, cursor), 0);
    ASSERT_EQ(codec::getc_marker_jpegl(marker, codec::kApp0Jpeg, cursor), 0);
    std::optional<codec::JfifHeader> jfif;
    ASSERT_EQ(codec::getc_jfif_header(jfif, cursor), 0);
    EXPECT_EQ(jfif->version, 0x0102);
    EXPECT_EQ(jfif->units, 1);
    EXPECT_EQ(jfif->x_density, 500);

    codec::JpeglHuffmanTables tables;
    std::vector<std::string> comments;
    ASSERT_EQ(codec::getc_marker_jpegl(marker, codec::kTablesOrFrameJpegl, cursor), 0);
    // DHT and comment segments are consumed until the frame marker appears, so the NIST_COM
    // segment is skipped here.
    while (marker != codec::kSof3Jpeg) {
        ASSERT_EQ(codec::getc_table_jpegl(marker, tables, cursor), 0);
        ASSERT_EQ(codec::getc_marker_jpegl(marker, codec::kTablesOrFrameJpegl, cursor), 0);
    }
    ASSERT_TRUE(tables[0].has_value());
    // The slot-0 table comes back with id 16.
    EXPECT_EQ(tables[0]->table_id, 16);
    std::optional<codec::FrameHeaderJpegl> frame;
    ASSERT_EQ(codec::getc_frame_header_jpegl(frame, cursor), 0);
    EXPECT_EQ(frame->x, 320);
    EXPECT_EQ(frame->y, 240);
    EXPECT_EQ(frame->precision, 8);
    EXPECT_EQ(frame->components, 1);
    EXPECT_EQ(frame->h[0], 1);
    ASSERT_EQ(codec::getc_marker_jpegl(marker, codec::kTablesOrScanJpegl, cursor), 0);
    ASSERT_EQ(marker, codec::kSosJpeg);
    std::optional<codec::ScanHeader> scan;
    ASSERT_EQ(codec::getc_scan_header(scan, cursor), 0);
    EXPECT_EQ(scan->components, 1);
    // In a lossless scan, Ss carries the predictor (4) and Se is 0.
    EXPECT_EQ(scan->ss, 4);
    EXPECT_EQ(scan->se, 0);

    codec::FetList list;
    // Unlike the reads above, this call searches the whole stream from its start rather than using
    // the cursor.
    ASSERT_EQ(codec::getc_nistcom_jpegl(list, stream.data(), static_cast<std::int32_t>(stream.size())), 0);
    ASSERT_TRUE(list.has_value());
    std::string text;
    codec::fet2string(text, *list);
    // The count 9 in the first entry matches the nine entries listed, and the caller's comment is
    // not among them.
    EXPECT_EQ(text, "NIST_COM 9\nPIX_WIDTH 320\nPIX_HEIGHT 240\nPIX_DEPTH 8\nPPI 500\nLOSSY 0\nCOLORSPACE GRAY\n"
                    "COMPRESSION JPEGL\nJPEGL_PREDICT 4");
}

TEST(JpegLossless, CommentIsAddedAfterTheHeaderAndTheComments)
{
    const auto stream = lossless_stream(nullptr, grey_image());
    std::vector<std::uint8_t> out;
    std::int32_t length = 0;
    ASSERT_EQ(codec::add_comment_jpegl(out, length, stream.data(), static_cast<std::int32_t>(stream.size()), "added"),
              0);
    // The stream grows by the 5 text bytes plus 4 bytes for the new segment's marker and length.
    EXPECT_EQ(length, static_cast<std::int32_t>(stream.size() + 5 + 4));
    // SOI, JFIF (18), NIST_COM segment, then the new one.
    const std::size_t nistcom_end = 20 + 4 + (std::size_t{stream[22]} << 8 | stream[23]) - 2;
    EXPECT_EQ(std::vector<std::uint8_t>(out.begin(), out.begin() + static_cast<long>(nistcom_end)),
              std::vector<std::uint8_t>(stream.begin(), stream.begin() + static_cast<long>(nistcom_end)));
    // The added text begins after the new segment's marker and length field.
    EXPECT_EQ(std::string(out.begin() + static_cast<long>(nistcom_end) + 4, out.begin() + static_cast<long>(nistcom_end) + 9),
              "added");
    // An empty comment is refused with -2.
    EXPECT_EQ(codec::add_comment_jpegl(out, length, stream.data(), static_cast<std::int32_t>(stream.size()), ""), -2);
}

// The size from the headers alone, as editing measures a lossless JPEG; every header fault fails
// with width and height 0 and the reader's line.
TEST(JpegLossless, ReadInfoGivesTheFrameSize)
{
    const auto stream = lossless_stream("scanned by hand", grey_image());
    const auto sof = static_cast<std::size_t>(std::search(stream.begin(), stream.end(), std::begin(kSof3),
                                                          std::end(kSof3)) - stream.begin());
    ASSERT_LT(sof, stream.size());
    auto no_jfif = stream;
    // Removes bytes 2 to 19, which hold the 18-byte JFIF segment.
    no_jfif.erase(no_jfif.begin() + 2, no_jfif.begin() + 20);
    auto bad_frame = stream;
    // Counting from the SOF3 marker, the bytes are marker 2, length 2, precision 1, height 2 and
    // width 2, so sof + 9 is the component count.
    bad_frame[sof + 9] = 5;  // five components
    auto scan_first = stream;
    // The frame marker now reads as SOS, so a scan appears before any frame.
    scan_first[sof + 1] = 0xDA;
    const struct {
        const char* name;
        std::vector<std::uint8_t> data;
        std::int32_t status;
        const char* line;
    } cases[] = {
        {"whole stream", stream, 1, ""},
        {"up to the frame header", {stream.begin(), stream.begin() + static_cast<long>(sof) + 19}, 1, ""},
        {"cut in the frame header", {stream.begin(), stream.begin() + static_cast<long>(sof) + 6}, -40,
         "ERROR : getc_bytes : premature End Of Buffer\n"},
        {"cut before the frame header", {stream.begin(), stream.begin() + static_cast<long>(sof)}, -40,
         "ERROR : getc_bytes : premature End Of Buffer\n"},
        {"no JFIF segment", no_jfif, -3, "ERROR : getc_marker_jpegl : No APP0 (JFIF) marker. {65534}\n"},
        {"five components", bad_frame, -3,
         "ERROR : getc_frame_header_jpegl : 5 components in a segment of 11 bytes\n"},
        {"scan before the frame", scan_first, -4, "ERROR : getc_marker_jpegl : No DHT, COM, or SOF3 markers.\n"},
        {"empty", {}, -40, "ERROR : getc_bytes : premature End Of Buffer\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting at -1 shows that a failure resets both to 0 rather than leaving them untouched.
        std::int32_t width = -1, height = -1;
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(codec::jpegl_read_info(c.data.data(), static_cast<std::int32_t>(c.data.size()), width, height),
                  c.status);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.line);
        // Only status 1 counts as success here.
        EXPECT_EQ(width, c.status == 1 ? 320 : 0);
        EXPECT_EQ(height, c.status == 1 ? 240 : 0);
    }
}

TEST(JpegLossless, InterleavedColourHeaders)
{
    codec::ImageDescriptionJpegl image = grey_image();
    image.components = 3;
    image.interleaved = true;
    // With interleaving, each component has its own sampling factors; the first is 2x2.
    image.h = {2, 1, 1, 1};
    image.v = {2, 1, 1, 1};
    std::optional<codec::ScanHeader> scan;
    ASSERT_EQ(codec::setup_scan_header(scan, image, 0), 0);
    EXPECT_EQ(scan->components, 3);
    // Each of the three components gets its own table, so the third uses table 2.
    EXPECT_EQ(scan->td[2], 2);
    Writer w;
    ASSERT_EQ(codec::putc_scan_header(*scan, w.data(), w.capacity(), w.length), 0);
    // Marker 2, then length 2, component count 1, spectral and approximation bytes 3, and 2 per
    // component, for 14 bytes.
    EXPECT_EQ(w.length, 2 + 6 + 2 * 3);
    // Index 10 is the third component's table byte, after marker and length (4), the count (1),
    // two component pairs (4) and its id (1). Table 2 sits in the high nibble.
    EXPECT_EQ(w.bytes[10], 2 << 4);  // third component's table byte
    codec::FetList list;
    codec::combine_jpegl_nistcom(list, 10, 10, 8, 500, 0, 3, image.h.data(), image.v.data(), 0, 1);
    std::optional<std::string> factors;
    codec::lookupfet(factors, "HV_FACTORS", *list);
    // Each component's h and v are joined by a comma, and the components are joined by colons.
    EXPECT_EQ(factors, "2,2:1,1:1,1");
}

TEST(JpegLossless, BadSegmentsGiveTheirCodes)
{
    // Builds a DHT segment body without its marker: a length that counts its own 2 bytes, then the
    // table.
    auto dht = [](std::vector<std::uint8_t> table) {
        std::vector<std::uint8_t> bytes{0x00, static_cast<std::uint8_t>(table.size() + 2)};
        bytes.insert(bytes.end(), table.begin(), table.end());
        return bytes;
    };
    // The table layout is: id byte, 16 code counts, then the values. Here one code of length 1 has
    // the single value 0.
    std::vector<std::uint8_t> one_code(17, 0);
    one_code[1] = 1;
    one_code.push_back(0);  // one value
    auto with_id = [&](std::uint8_t id) {
        auto table = one_code;
        table[0] = id;
        return dht(table);
    };
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::int32_t code;
    } cases[] = {
        {"table id 16", with_id(16), 0},
        {"table id 2 taken as 18", with_id(2), 0},
        {"table id 7", with_id(7), -4},
        {"extra byte after the table", [&] { auto t = one_code; t.push_back(9); return dht(t); }(), -3},
        {"17 values past the limit of 16 + 1", [&] {
             // Id 16, with 18 codes of length 7 and 18 values. The case name gives 17 as the
             // limit.
             std::vector<std::uint8_t> t(17, 0);
             t[0] = 16;
             t[8] = 18;
             t.resize(17 + 18, 0);
             return dht(t);
         }(), -4},
    };
    for (const auto& test : cases) {
        codec::JpeglHuffmanTables tables;
        codec::ByteCursor cursor(test.bytes);
        EXPECT_EQ(codec::getc_huffman_table_jpegl(tables, cursor), test.code) << test.name;
    }
    codec::JpeglHuffmanTables tables;
    const auto table = with_id(17);
    // Two cursors over the same bytes, so the same slot is defined twice in one table set.
    codec::ByteCursor first(table), second(table);
    ASSERT_EQ(codec::getc_huffman_table_jpegl(tables, first), 0);
    EXPECT_EQ(codec::getc_huffman_table_jpegl(tables, second), -5) << "a slot is defined once";

    // The identifier is not JFIF, so the header is refused with -5.
    const std::vector<std::uint8_t> not_jfif{0x00, 0x10, 'J', 'F', 'X', 'X', 0, 1, 2, 0, 0, 1, 0, 1, 0, 0};
    codec::ByteCursor header(not_jfif);
    std::optional<codec::JfifHeader> jfif;
    EXPECT_EQ(codec::getc_jfif_header(jfif, header), -5);
    // The last two bytes give a thumbnail size that is not zero, which is refused with -12.
    const std::vector<std::uint8_t> thumbnail{0x00, 0x10, 'J', 'F', 'I', 'F', 0, 1, 2, 0, 0, 1, 0, 1, 4, 4};
    codec::ByteCursor with_thumbnail(thumbnail);
    EXPECT_EQ(codec::getc_jfif_header(jfif, with_thumbnail), -12);
    // The header stops partway through the fields its length promises, giving -7.
    const std::vector<std::uint8_t> short_header{0x00, 0x10, 'J', 'F', 'I', 'F', 0, 1, 2};
    codec::ByteCursor cut(short_header);
    EXPECT_EQ(codec::getc_jfif_header(jfif, cut), -7);

    // The length claims 23 bytes for five components, but only 8 bytes follow.
    const std::vector<std::uint8_t> five_components{0x00, 23, 8, 0, 1, 0, 1, 5};
    codec::ByteCursor frame_cursor(five_components);
    std::optional<codec::FrameHeaderJpegl> frame;
    EXPECT_LT(codec::getc_frame_header_jpegl(frame, frame_cursor), 0);

    struct Marker {
        std::uint16_t value;
        int marker_class;
        std::int32_t code;
    } markers[] = {{0xFFD9, codec::kSoiJpeg, -2}, {0xFFD8, codec::kApp0Jpeg, -3}, {0xFFDA, codec::kTablesOrFrameJpegl, -4},
                   {0xFFC3, codec::kTablesOrScanJpegl, -5}, {0x1234, codec::kAnyJpegl, -6}, {0xFFD8, 9, -6}};
    for (const auto& test : markers) {
        const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(test.value >> 8), static_cast<std::uint8_t>(test.value)};
        codec::ByteCursor cursor(bytes, 2);
        std::uint16_t marker = 0;
        EXPECT_EQ(codec::getc_marker_jpegl(marker, test.marker_class, cursor), test.code) << std::hex << test.value;
    }
}

}  // namespace
