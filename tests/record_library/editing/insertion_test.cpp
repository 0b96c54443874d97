// Image insertion: a new transaction filled with a WSQ, a JPEG and a raw grey picture; sizes from
// the data; stored bytes equal the input files; and everything that cannot be stored as declared
// refused without a change.

#include "editing_fixture.h"

#include "codec/image_file.h"
#include "codec/jpeg/jpeg2000.h"
#include "codec/wsq/wsq.h"
#include "record_library/images/raw_file_parts.h"
#include "record_library/images/record_image_decoding.h"
#include "record_library/model/new_transaction.h"
#include "record_library/model/queries.h"
#include "support/group4_stream.h"
#include "support/hostile_jpeg2000.h"

#include <sys/stat.h>
#include <QBuffer>
#include <QFile>
#include <QDate>
#include <QImage>

#include <random>

namespace editing_test {
namespace {

using namespace record_library;

// Tests inserting image records into the editing model through the EditingTest fixture. The small
// helpers at the top make JPEG and PNG bytes in memory, find fixture files and read back a
// record's stored bytes. InsertionTest loads a Type-1 record before each test and adds
// insertedFrom, which inserts a file, decodes the record's images and reports the stored
// compression and the decoded size. Each test either checks the fields and bytes of accepted
// records, or passes lambdas to expectRefused with the exact refusal message; `messages` gathers
// the model's messages between checks.
const std::uint8_t* u8(const std::string& s)
{
    // The insertion calls take bytes, not chars. The pointer is only valid while the string lives,
    // and every lambda below captures its strings by reference from the same test body.
    return reinterpret_cast<const std::uint8_t*>(s.data());
}

// Builds a width x height picture, saves it in the given Qt format and returns the encoded bytes.
// The returned bytes are what later tests expect to find stored unchanged.
std::string encoded(int width, int height, const char* format)
{
    // RGB888 makes every saved picture three-component colour, so the grey-only Types 3 and 4
    // refuse these JPEG and PNG bytes further down.
    QImage picture(width, height, QImage::Format_RGB888);
    // Each pixel is a gradient (x * 3, y * 5, 100), so the picture is not flat. At 64 x 48 the
    // largest values are 63 * 3 = 189 and 47 * 5 = 235, both within 0..255.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.setPixel(x, y, qRgb(x * 3, y * 5, 100));
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, format);
    // toStdString takes the array's size, not a terminating zero, so zero bytes inside the encoded
    // data are kept.
    return out.toStdString();
}

// A file of the editing dialogs' fixtures (tests/data/dialogs/README.md says how each was made).
QString fixture(const char* name)
{
    // The path is built with std::filesystem under the fixtures directory and then turned into a
    // QString, the form the insertion API takes.
    return QString::fromStdString((test_support::fixtures_dir() / "dialogs" / name).string());
}

std::string storedImage(const ImageRecord& record)
{
    // Copies exactly image_data_length bytes from the record, so EXPECT_EQ against the input
    // string checks the stored data byte for byte, embedded zeros included.
    return {reinterpret_cast<const char*>(record.image_data), static_cast<std::size_t>(record.image_data_length)};
}

class InsertionTest : public EditingTest {
protected:
    // The base SetUp runs first so the model exists. Then one Type-1 record is loaded, giving each
    // test a transaction that image records can be appended to.
    void SetUp() override
    {
        EditingTest::SetUp();
        loadText(type1Record({}));
    }
    // Inserts the file as a record of the type; the compression stored and the size of the picture
    // the record then shows (nothing when refused).
    std::pair<QByteArray, QSize> insertedFrom(std::int32_t type, const QString& path)
    {
        const std::int32_t idc = insertImageRecordFromFile(type, -1, path);
        // The refusal messages are joined into the failure text, so a failed insertion shows why
        // it was refused.
        EXPECT_NE(idc, kEditRefused) << messages.join("|").toStdString();
        if (idc == kEditRefused)
            return {};
        // The bitmap is only filled by decoding, so its size must be read after this call.
        decodeRecordImages(type);
        // The IDC returned by the insertion is mapped back to an index. The dynamic_cast gives
        // null if that record is not an ImageRecord.
        const auto* record = dynamic_cast<const ImageRecord*>(recordAt(type, findRecordIndexByIdc(type, idc)));
        EXPECT_NE(record, nullptr);
        if (!record)
            return {};
        return {compressionCodeOf(*record), record->bitmap.size()};
    }
    // Files written by a test go here and live as long as the fixture does.
    test_support::TempDir temp;
};

TEST_F(InsertionTest, JpegPngAndRawPicturesTakeTheirSizesAndStayByteForByte)
{
    // Sizes here come from the data: 64 x 48 for the JPEG and 33 x 17 for the PNG. The raw grey
    // picture is 100 x 80 = 8000 bytes of one value.
    const std::string jpeg = encoded(64, 48, "JPEG");
    const std::string png = encoded(33, 17, "PNG");
    const std::string raw(100 * 80, '\x80');
    // The upper-case .JPG must still be recognised as JPEG by its extension.
    const auto jpeg_path = temp.path() / "face.JPG";  // the extension counts in any case
    test_support::write_file(jpeg_path, {jpeg.begin(), jpeg.end()});

    // IDCs count up in the order of insertion, 0 to 3 across the four records here.
    EXPECT_EQ(insertImageRecordFromFile(10, -1, QString::fromStdString(jpeg_path.string())), 0);
    // Width and height 1 x 1 are passed, yet the record shows 33 x 17 below: for PNG the size read
    // from the data is stored, not the one given.
    EXPECT_EQ(insertImageRecord(13, -1, u8(png), png.size(), "PNG", -1, 1, 1), 1);
    // Raw data has no header, so the size must be given. Here 100 * 80 matches the 8000 bytes
    // exactly, and compression code 0 is stored as gca "0".
    EXPECT_EQ(insertImageRecord(4, -1, u8(raw), raw.size(), {}, 0, 100, 80), 2);
    // A Type-7 record takes the JPEG with the declared name "JPEGB" and numeric code 2. The checks
    // below show hll "64" from the data and gca "2" from the code.
    EXPECT_EQ(insertImageRecord(7, -1, u8(jpeg), jpeg.size(), "JPEGB", 2, 0, 0), 3);
    // All four insertions must succeed without a single message.
    EXPECT_TRUE(messages.isEmpty()) << messages.join("|").toStdString();
    expectSound();

    const auto& face = *library().list_type10_facial_and_smt_image.front();
    // The size fields are kept as decimal text, so they are compared as strings.
    EXPECT_EQ(face.hll, "64");
    EXPECT_EQ(face.vll, "48");
    EXPECT_EQ(face.cga, "JPEGB");
    EXPECT_EQ(storedImage(face), jpeg);
    const auto& latent = *library().list_type13_variable_resolution_latent_image.front();
    EXPECT_EQ(latent.hll, "33");
    EXPECT_EQ(latent.vll, "17");
    EXPECT_EQ(latent.cga, "PNG");
    EXPECT_EQ(storedImage(latent), png);
    const auto& grey = *library().list_type4_high_resolution_grayscale_fingerprint_image.front();
    EXPECT_EQ(grey.hll, "100");
    EXPECT_EQ(grey.vll, "80");
    EXPECT_EQ(grey.gca, "0");
    EXPECT_EQ(storedImage(grey), raw);
    const auto& user = *library().list_type7_user_defined_image.front();
    EXPECT_EQ(user.hll, "64");
    EXPECT_EQ(user.gca, "2");
}

TEST_F(InsertionTest, NewTransactionWithWsqJpegAndRawGrey)
{
    // createNewNistFile replaces the Type-1 record loaded in SetUp with a new transaction dated by
    // the QDate.
    ASSERT_EQ(createNewNistFile(QDate(2026, 1, 3)), 1);
    const auto wsq_path = test_support::testdata_dir() / "wsq" / "fp-1.wsq";
    const auto wsq = test_support::read_file(wsq_path);
    const std::string jpeg = encoded(64, 48, "JPEG");
    const auto jpeg_path = temp.path() / "face.jpg";
    test_support::write_file(jpeg_path, {jpeg.begin(), jpeg.end()});
    const std::string raw(120 * 90, '\x33');
    std::vector<std::uint8_t> pixels;
    std::int32_t wsq_width = 0, wsq_height = 0, ppi = 0;
    std::optional<std::string> comment;
    // The WSQ file is decoded here only to learn its width and height, which the expected Type-14
    // record and the decoded bitmap are checked against.
    ASSERT_EQ(codec::wsq_decode_image(wsq.data(), static_cast<std::int32_t>(wsq.size()), pixels, wsq_width, wsq_height,
                                      ppi, comment),
              1);

    // The first record of a new file gets IDC 0, a valid IDC.
    ASSERT_EQ(insertImageRecordFromFile(14, -1, QString::fromStdString(wsq_path.string())), 0);
    expectSound();
    // IDCs continue from 0: the JPEG face becomes 1 and the raw grey picture becomes 2.
    ASSERT_EQ(insertImageRecordFromFile(10, -1, QString::fromStdString(jpeg_path.string())), 1);
    expectSound();
    // 120 * 90 = 10800 bytes of the same grey value match the given size exactly.
    ASSERT_EQ(insertImageRecord(4, -1, u8(raw), raw.size(), {}, 0, 120, 90), 2);
    expectSound();

    // Exact bytes of the Type-1 record and the first two records.
    const std::string wsq_text(wsq.begin(), wsq.end());
    // The expected tagged record fills the fields the insertion does not set with empty text.
    // Field 11 holds the compression name and field 999 holds the WSQ bytes unchanged.
    const std::string type14 = taggedRecord(
        14, {{2, "0"}, {3, ""}, {4, ""}, {5, ""}, {6, std::to_string(wsq_width)}, {7, std::to_string(wsq_height)},
             {8, ""}, {9, ""}, {10, ""}, {11, "WSQ20"}, {12, ""}, {999, wsq_text}});
    const std::string type10 = taggedRecord(10, {{2, "1"}, {3, ""}, {4, ""}, {5, ""}, {6, "64"}, {7, "48"}, {8, ""},
                                                 {9, ""}, {10, ""}, {11, "JPEGB"}, {12, ""}, {999, jpeg}});
    // Field 3 lists the content of the transaction: 1 with 3 further records, then each type with
    // its IDC (14 with 0, 10 with 1, 4 with 2), matching the IDCs returned above.
    const std::string type1 = taggedRecord(1, {{2, "0300"},
                                               {3, std::string("1") + US + "3" + RS + "14" + US + "0" + RS + "10" + US +
                                                       "1" + RS + "4" + US + "2"},
                                               {4, ""}, {5, "20260103"}, {7, ""}, {8, ""}, {9, ""}, {11, "19.69"},
                                               {12, "19.69"}});
    // Only the prefix covered by the three records built with taggedRecord is compared, so the
    // bytes that follow the Type-10 record are not checked here.
    EXPECT_EQ(text().substr(0, type1.size() + type14.size() + type10.size()), type1 + type14 + type10);
    // 97 bytes of the new file's Type-1 record and 14 of new entries, with one more LEN digit.
    EXPECT_EQ(type1.substr(0, 10), "1.001:112" + std::string(1, GS));

    // Save, read back, decode: the pictures have the sizes of the inputs and the stored bytes are
    // the input files.
    const auto saved = temp.path() / "new.an2";
    // Saving and reading back checks that the new records survive a round trip through a file, not
    // only the in-memory text.
    ASSERT_EQ(saveNistFile(QString::fromStdString(saved.string())), 1);
    ASSERT_EQ(readNistFile(QString::fromStdString(saved.string())), 1);
    // Each record type is decoded by its own call before its bitmap is read.
    decodeType14Images();
    decodeType10Images();
    decodeType4Images();
    const auto& print = *library().list_type14_variable_resolution_tenprint_fingerprint_image.front();
    EXPECT_EQ(storedImage(print), wsq_text);
    EXPECT_EQ(print.bitmap.size(), QSize(wsq_width, wsq_height));
    const auto& face = *library().list_type10_facial_and_smt_image.front();
    EXPECT_EQ(storedImage(face), jpeg);
    EXPECT_EQ(face.bitmap.size(), QSize(64, 48));
    const auto& grey = *library().list_type4_high_resolution_grayscale_fingerprint_image.front();
    EXPECT_EQ(storedImage(grey), raw);
    EXPECT_EQ(grey.bitmap.size(), QSize(120, 90));
    // The raw data was all 0x33, so any pixel of the decoded grey picture must have that grey
    // level.
    EXPECT_EQ(qGray(grey.bitmap.pixel(5, 5)), 0x33);
}

TEST_F(InsertionTest, WhatCannotBeStoredAsDeclaredIsRefused)
{
    const std::string jpeg = encoded(8, 8, "JPEG");
    const std::string png = encoded(8, 8, "PNG");
    // The junk string is 20 bytes long, which is the "holds 20 bytes" figure in the raw-size
    // messages below.
    const std::string junk = "not a picture at all";
    // 60 bytes are 4 x 5 pixels in three colour planes (4 * 5 * 3), or three times a 4 x 5 grey
    // picture.
    const std::string planes(60, '\x40');
    const auto jpc_path = temp.path() / "stream.jpc";
    test_support::write_file(jpc_path, {junk.begin(), junk.end()});
    const auto fake_wsq = temp.path() / "fake.wsq";
    test_support::write_file(fake_wsq, {junk.begin(), junk.end()});
    const auto missing = temp.path() / "missing.png";
    const auto raw_file = temp.path() / "grey.raw";
    test_support::write_file(raw_file, {junk.begin(), junk.end()});
    // The pipe must be refused by its file kind before any open. Otherwise the open would block
    // the test forever.
    const auto fifo = temp.path() / "waiting.wsq";  // nobody writes to it: an open would wait
    // More tiles than the decoder could set up for so small a picture in so few bytes.
    const auto colour_tiles = test_support::jpeg2000_in_jp2(test_support::jpeg2000_blank_tiles(3, 16000));
    const auto grey_tiles = test_support::jpeg2000_in_jp2(test_support::jpeg2000_blank_tiles(1, 48000));
    // mkfifo is POSIX, so this test needs a POSIX system.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::function<std::int32_t()> insert;
        QString message;
        // Refused at the decoder's memory limit, which the sanitized build does not set: its
        // shadow memory alone is above any limit.
        bool by_memory_limit = false;
    };
    // Each case holds a lambda, so nothing is inserted until the loop below runs it inside
    // expectRefused. Every captured local outlives the loop.
    const Case cases[] = {
        {[&] { return insertImageRecord(14, -1, u8(jpeg), jpeg.size(), "wsq20", -1, 0, 0); },
         "Error: grayscale compression algorithm is unknown"},
        {[&] { return insertImageRecord(4, -1, u8(jpeg), jpeg.size(), {}, 9, 0, 0); },
         "Error: grayscale compression algorithm is unknown"},
        {[&] { return insertImageRecord(14, -1, u8(junk), junk.size(), "WSQ20", -1, 0, 0); },
         "Error: image data is not a valid WSQ image."},
        {[&] { return insertImageRecord(10, -1, u8(junk), junk.size(), "JPEGB", -1, 0, 0); },
         "Error: image data is not a valid JPEG image."},
        {[&] { return insertImageRecord(10, -1, u8(jpeg), jpeg.size(), "PNG", -1, 0, 0); },
         "Error: image data is not a valid PNG image."},
        {[&] { return insertImageRecord(17, -1, u8(jpeg), jpeg.size(), "JP2", -1, 0, 0); },
         "Error: image data is not a valid JPEG 2000 (JP2) image."},
        {[&] { return insertImageRecord(10, -1, colour_tiles.data(), std::ssize(colour_tiles), "JP2", -1, 0, 0); },
         "Error: image data is not a valid JPEG 2000 (JP2) image.", true},
        {[&] { return insertImageRecord(15, -1, grey_tiles.data(), std::ssize(grey_tiles), "JP2", -1, 0, 0); },
         "Error: image data is not a valid JPEG 2000 (JP2) image.", true},
        // A picture that does not start at the top left corner of its grid is not taken.
        {[&] {
             return insertImageRecordFromFile(
                 14, -1,
                 QString::fromStdString((test_support::fixtures_dir() / "jpeg2000" / "g-offsets-tiles17.jp2").string()));
         },
         "Error: image data is not a valid JPEG 2000 (JP2) image."},
        {[&] { return insertImageRecord(10, -1, u8(junk), junk.size(), "NONE", -1, 0, 5); },
         "Error: raw image data needs a width and a height above 0."},
        // Raw data that its record would not show: too few bytes; for Type-10 neither w x h grey
        // bytes nor three colour planes.
        {[&] { return insertImageRecord(14, -1, u8(junk), junk.size(), "NONE", -1, 5, 5); },
         "Error: Type-14 record image data holds 20 bytes, but a picture of 5 x 5 pixels needs 25."},
        {[&] { return insertImageRecord(7, -1, u8(junk), junk.size(), {}, 0, 5, 5); },
         "Error: Type-7 record image data holds 20 bytes, but a picture of 5 x 5 pixels needs 25."},
        {[&] { return insertImageRecord(10, -1, u8(junk), junk.size(), "NONE", -1, 3, 3); },
         "Error: Type-10 record image data holds 20 bytes, but a picture of 3 x 3 pixels needs 27."},
        // ... or more bytes than the picture shows: colour planes in a grey record, or a tail.
        {[&] { return insertImageRecord(14, -1, u8(planes), planes.size(), "NONE", -1, 4, 5); },
         "Error: Type-14 record image data holds 60 bytes, but a picture of 4 x 5 pixels needs 20."},
        {[&] { return insertImageRecord(4, -1, u8(planes), planes.size(), {}, 0, 4, 5); },
         "Error: Type-4 record image data holds 60 bytes, but a picture of 4 x 5 pixels needs 20."},
        {[&] { return insertImageRecord(10, -1, u8(junk), junk.size(), "NONE", -1, 2, 3); },
         "Error: Type-10 record image data holds 20 bytes, but a picture of 2 x 3 pixels needs 18."},
        {[&] { return insertImageRecord(10, -1, u8(planes), planes.size() - 1, "NONE", -1, 4, 5); },
         "Error: Type-10 record image data holds 59 bytes, but a picture of 4 x 5 pixels needs 60."},
        // Colour pictures for the grey-only fingerprint types, however they are packed.
        {[&] { return insertImageRecord(4, -1, u8(jpeg), jpeg.size(), "JPEGB", -1, 0, 0); },
         "Error: a Type-4 record holds 8-bit grey pictures of one component only; this picture is stored with three "
         "colour components and cannot be inserted into it."},
        {[&] { return insertImageRecord(3, -1, u8(png), png.size(), {}, 6, 0, 0); },
         "Error: a Type-3 record holds 8-bit grey pictures of one component only; this picture is stored with three "
         "colour components and cannot be inserted into it."},
        {[&] { return insertImageRecordFromFile(4, -1, fixture("photo.jp2")); },
         "Error: a Type-4 record holds 8-bit grey pictures of one component only; this picture is stored with three "
         "colour components and cannot be inserted into it."},
        {[&] { return insertImageRecord(99, -1, u8(jpeg), jpeg.size(), "JPEGB", -1, 0, 0); },
         "Error: a Type-99 record has no fields for an image's size and compression; an image inserted into it "
         "could not be shown."},
        {[&] { return insertImageRecordFromFile(4, -1, QString::fromStdString(raw_file.string())); },
         "Error: raw image data needs a width and a height above 0."},
        {[&] { return insertImageRecordFromFile(10, -1, QString::fromStdString(jpc_path.string())); },
         "Error: JPEG 2000 code stream files (.jpc) cannot be inserted; convert the image to .jp2 first."},
        {[&] { return insertImageRecordFromFile(14, -1, QString::fromStdString(fake_wsq.string())); },
         "Error: image data is not a valid WSQ image."},
        {[&] { return insertImageRecordFromFile(5, -1, QString::fromStdString(fake_wsq.string())); },
         "Error: Type-5 record holds only packed (0) or Group 4 (1) binary image data."},
        {[&] { return insertImageRecordFromFile(10, -1, QString::fromStdString(missing.string())); },
         "Error: file not found. Unable to read file:\r\n" + QString::fromStdString(missing.string())},
        {[&] { return insertImageRecordFromFile(4, -1, {}); }, "Error: file not found. Unable to read file:\r\n"},
        {[&] { return insertImageRecordFromFile(14, -1, QString::fromStdString(temp.path().string())); },
         "Error: a folder, not a file. Unable to read file:\r\n" + QString::fromStdString(temp.path().string())},
        {[&] { return insertImageRecordFromFile(14, -1, QString::fromStdString(fifo.string())); },
         "Error: not a regular file (a pipe, socket or device). Unable to read file:\r\n" +
             QString::fromStdString(fifo.string())},
        {[&] { return insertImageRecord(5, -1, u8(junk), junk.size(), {}, 2, 8, 8); },
         "Error: Type-5 record holds only packed (0) or Group 4 (1) binary image data."},
        {[&] { return insertImageRecord(8, -1, u8(junk), junk.size(), "WSQ20", 1, 8, 8); },
         "Error: Type-8 record holds only packed (0) or Group 4 (1) binary image data."},
        {[&] { return insertImageRecord(6, -1, u8(junk), junk.size(), {}, 0, 0, 8); },
         "Error: raw image data needs a width and a height above 0."},
        {[&] { return insertImageRecord(6, -1, u8(junk), junk.size(), {}, 0, 64, 64); },
         "Error: Type-6 record image data holds 20 bytes, but a picture of 64 x 64 pixels needs 512."},
        {[&] { return insertImageRecord(8, -1, u8(planes), planes.size(), {}, 0, 8, 5); },
         "Error: Type-8 record image data holds 60 bytes, but a picture of 8 x 5 pixels needs 5."},
        {[&] { return insertImageRecord(2, -1, u8(jpeg), jpeg.size(), "JPEGB", -1, 0, 0); },
         "Error: Type-2 cannot contain binary data field"},
        {[&] { return insertImageRecord(1, -1, u8(jpeg), jpeg.size(), "JPEGB", -1, 0, 0); },
         "Error: Type-1 cannot contain binary data field"},
        {[&] { return insertImageRecord(9, -1, u8(jpeg), jpeg.size(), "JPEGB", -1, 0, 0); },
         "Error: Type-9 cannot contain binary data field"},
        {[&] { return insertImageRecord(11, -1, u8(jpeg), jpeg.size(), "JPEGB", -1, 0, 0); },
         "Error: Type-11 record is not supported"},
        {[&] { return insertImageRecord(20, -1, u8(jpeg), jpeg.size(), "JPEGB", -1, 0, 0); },
         "Error: Type-20 record is not supported"},
    };
    // SCOPED_TRACE adds the case's index to any failure, because the cases carry no names.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE("case " + std::to_string(i));
#if defined(__SANITIZE_ADDRESS__)
        if (cases[i].by_memory_limit)
            continue;
#endif
        // Each case must return kEditRefused with exactly its message.
        expectRefused(cases[i].insert, kEditRefused, cases[i].message);
    }
}

// JPEG 2000 is stored under the name of what its code stream says: the 5-3 reversible transform as
// lossless, the 9-7 as lossy, in the tagged records' names and the binary headers' codes. Grey
// pictures in colour-capable files go into the grey-only types.
TEST_F(InsertionTest, JpegTwoThousandIsNamedByItsTransformAndGreyFilesGoIntoGreyRecords)
{
    struct Case {
        std::int32_t type;
        const char* file;
        QByteArray stored;
    };
    // The JP2 fixtures are all 40 x 30. Tagged types (10, 14) store the names "JP2L" and "JP2".
    // Types 3, 4 and 7 store the numeric codes "5" for lossless and "4" for lossy, and grey PNG
    // and baseline JPEG become "6" and "2".
    const Case cases[] = {
        {14, "photo.jp2", "JP2L"}, {14, "photo-lossy.jp2", "JP2"}, {10, "grey.jp2", "JP2L"},
        {4, "grey.jp2", "5"},      {4, "grey-lossy.jp2", "4"},     {3, "grey.png", "6"},
        {4, "grey.jpg", "2"},      {7, "photo.jp2", "5"},      {14, "grey16.jp2", "JP2L"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " " + c.file);
        // The stored code and the decoded size are compared together, so a refusal (an empty pair)
        // fails here as well.
        EXPECT_EQ(insertedFrom(c.type, fixture(c.file)), std::pair(c.stored, QSize(40, 30)));
    }
    EXPECT_TRUE(messages.isEmpty()) << messages.join("|").toStdString();
    expectSound();
}

// JPEG 2000 is stored as lossless exactly when its data is: OpenJPEG's files under each kind of
// option (tests/data/jpeg2000/README.md: which of them its decoder gives back exactly), our own
// save of a picture its rate cuts and of one it does not, and data called lossless that is not.
TEST_F(InsertionTest, JpegTwoThousandIsStoredAsLosslessOnlyWhenEveryCodeBlockIsWhole)
{
    // These fixtures lie in their own jpeg2000 folder and are all 48 x 40.
    const auto file = [](const char* name) {
        return QString::fromStdString((test_support::fixtures_dir() / "jpeg2000" / name).string());
    };
    struct Case {
        std::int32_t type;
        const char* file;
        QByteArray stored;
    };
    // Each row pairs a code-stream feature (progression order, tiles, markers, modes, rates) with
    // what must be stored: a tagged name for Types 10, 13, 14 and 15, or code 5 or 4 for Types 3,
    // 4 and 7.
    const Case cases[] = {
        {14, "c-lossless.jp2", "JP2L"},
        {14, "c-rate20.jp2", "JP2"},
        {14, "c-q40.jp2", "JP2"},
        {14, "c-layers-last-lossless.jp2", "JP2L"},
        {14, "c-layers-lossy.jp2", "JP2"},
        {10, "c-irreversible.jp2", "JP2"},
        {10, "c-mct0.jp2", "JP2L"},
        {4, "g-lossless-res1.jp2", "5"},
        {4, "g-cblk8x8.jp2", "5"},
        {4, "g-cblk8x16-rate10.jp2", "4"},
        {13, "c-precincts.jp2", "JP2L"},
        {13, "c-precincts-rate15.jp2", "JP2"},
        {14, "c-RPCL.jp2", "JP2L"},
        {14, "c-PCRL.jp2", "JP2L"},
        {14, "c-CPRL.jp2", "JP2L"},
        {3, "g-RLCP-rate8.jp2", "4"},
        {3, "g-CPRL-rate8.jp2", "4"},
        {14, "c-poc.jp2", "JP2L"},
        {14, "c-poc-layer-cut.jp2", "JP2"},
        {15, "c-tiles16.jp2", "JP2L"},
        {15, "c-tiles-rate10.jp2", "JP2"},
        {7, "c-tileparts-R.jp2", "5"},
        {7, "c-tileparts-L-rate6.jp2", "4"},
        {14, "c-sop-eph.jp2", "JP2L"},
        {4, "g-sop-rate12.jp2", "4"},
        {4, "g-eph-rate12.jp2", "4"},
        {4, "g-bypass.jp2", "5"},
        {4, "g-bypass-restart-rate3.jp2", "4"},
        {14, "c-all-modes.jp2", "JP2L"},
        {4, "g-all-modes-rate5.jp2", "4"},
        {14, "c-roi.jp2", "JP2"},
        {4, "g-roi-rate10.jp2", "4"},
        {14, "c-ppt.jp2", "JP2L"},
        {14, "c-last-packet-empty.jp2", "JP2"},  // decodes, with its last packet's code-blocks lost
        {4, "g-ppm-rate8.jp2", "4"},
        // headers OpenJPEG reads otherwise than the standard, or where decoders part
        {14, "c-sop-ppt-bodies-cut.jp2", "JP2"},
        {14, "c-poc-main-and-tile.jp2", "JP2"},
        {14, "c-poc-two-segments.jp2", "JP2"},
        {4, "g-qcc-before-qcd.jp2", "4"},
        {4, "g-coc-before-cod.jp2", "4"},
        {14, "c-depth7.jp2", "JP2"},
        {14, "c-guard1.jp2", "JP2"},
        {14, "c-poc-end0.jp2", "JP2"},
        {14, "c-ppm-in-order.jp2", "JP2L"},
        {14, "c-ppm-interleaved.jp2", "JP2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " " + c.file);
        EXPECT_EQ(insertedFrom(c.type, file(c.file)), std::pair(c.stored, QSize(48, 40)));
    }

    // Our own save: noise at 256 x 256 is cut by the rate; 50 x 50 pixels are saved at a rate of 1.
    std::mt19937 random(3);
    // Encodes side x side pixels of noise in three planes with the program's own JPEG 2000 writer,
    // decodes the result and returns the encoded bytes together with whether decoding gave back
    // every sample.
    const auto saved = [&](std::int32_t side) {
        std::vector<std::uint8_t> planes(static_cast<std::size_t>(side) * side * 3);
        for (auto& sample : planes)
            sample = static_cast<std::uint8_t>(random());
        std::vector<std::uint8_t> encoded;
        std::int32_t length = 0;
        // The two calls report success differently: encoding is expected to return 0, decoding 1.
        EXPECT_EQ(codec::jpeg2000_encode_mem(planes, side, side, encoded, length, "jp2"), 0);
        std::vector<std::uint8_t> decoded;
        std::int32_t width = 0;
        std::int32_t height = 0;
        EXPECT_EQ(codec::jpeg2000_decode_mem(encoded, decoded, width, height, "jp2"), 1);
        return std::pair(std::string(encoded.begin(), encoded.end()), decoded == planes);
    };
    // 256 x 256 x 3 = 196608 noise samples are cut by the encoder's rate, so decoding does not
    // give them back.
    const auto [cut, cut_same] = saved(256);
    // 50 x 50 x 3 = 7500 samples are saved whole, so they decode exactly.
    const auto [whole, whole_same] = saved(50);
    EXPECT_FALSE(cut_same);
    EXPECT_TRUE(whole_same);
    struct Data {
        const std::string& data;
        const char* name;
        QByteArray stored;
    };
    // What is stored follows the data, not the declared name. The whole save declared as lossy is
    // stored as "JP2L", and the cut save declared as "JP2L" is stored as "JP2".
    const Data data[] = {
        {cut, "JP2", "JP2"},
        {whole, "JP2", "JP2L"},
        {cut, "JP2L", "JP2"},  // said to be lossless, but it is not
    };
    for (const Data& d : data) {
        SCOPED_TRACE(std::string(d.name) + " " + std::to_string(d.data.size()));
        const std::int32_t idc =
            insertImageRecord(10, -1, u8(d.data), static_cast<std::int64_t>(d.data.size()), d.name, -1, 0, 0);
        ASSERT_NE(idc, kEditRefused) << messages.join("|").toStdString();
        const auto* record = dynamic_cast<const ImageRecord*>(recordAt(10, findRecordIndexByIdc(10, idc)));
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(compressionCodeOf(*record), d.stored);
        // The data itself must be stored unchanged, whatever name the record is given.
        EXPECT_EQ(storedImage(*record), d.data);
    }
    EXPECT_TRUE(messages.isEmpty()) << messages.join("|").toStdString();
    expectSound();
}

// Inserting from a file with no file name: Types 7 and above go on without an image (and those
// that hold no picture are refused as such), Types 1 to 6 look for the file.
TEST_F(InsertionTest, WithoutAFileNameTypesFromSevenOnGoOnWithoutAnImage)
{
    const QString not_found = QStringLiteral("Error: file not found. Unable to read file:\r\n");
    struct Case {
        std::int32_t type;
        QString message;  // empty: a record without an image is appended
    };
    // An empty message means the insertion must succeed and append a record without an image.
    // Type-9, Type-11, Type-18 and Type-23 are refused even without a file.
    const Case cases[] = {
        {1, not_found},
        {2, not_found},
        {3, not_found},
        {6, not_found},
        {7, {}},
        {8, {}},
        {9, QStringLiteral("Error: Type-9 cannot contain binary data field")},
        {10, {}},
        {11, QStringLiteral("Error: Type-11 record is not supported")},
        {17, {}},
        {18, QStringLiteral("Error: Type-18 record is not supported")},
        {99, {}},
        {23, QStringLiteral("Error: Type-23 record is not supported")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("Type-" + std::to_string(c.type));
        if (!c.message.isEmpty()) {
            // Types 1, 2, 3 and 6 look for the file, so an empty path is refused as a missing
            // file.
            expectRefused([&] { return insertImageRecordFromFile(c.type, -1, {}); }, kEditRefused, c.message);
            continue;
        }
        // The count is read first so the test can check that exactly one record was added.
        const std::int32_t before = getRecordCount(c.type);
        const std::int32_t idc = insertImageRecordFromFile(c.type, -1, {});
        EXPECT_NE(idc, kEditRefused);
        expectSound();
        EXPECT_EQ(getRecordCount(c.type), before + 1);
        // The model must report the new record's IDC as the one last inserted.
        EXPECT_EQ(insertedRecordIdc(), idc);
    }
}

TEST_F(InsertionTest, LosslessJpegTakesItsSizeFromTheFrameHeader)
{
    // SOI, JFIF APP0, a comment, SOF3 of 30 x 40 with one component, then the scan.
    const std::string head("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x02\x00\x00\x01\x00\x01\x00\x00"
                           "\xFF\xFE\x00\x04hi"
                           "\xFF\xC3\x00\x0B\x08\x00\x28\x00\x1E\x01\x00\x11\x00"
                           "\xFF\xDA",
                           41);
    // The size 0 x 0 is given, yet the record stores 30 x 40, read from the frame header.
    EXPECT_EQ(insertImageRecord(14, -1, u8(head), head.size(), "JPEGL", -1, 0, 0), 0);
    // Type-3 takes the same stream under numeric code 3, which is stored as gca "3".
    EXPECT_EQ(insertImageRecord(3, -1, u8(head), head.size(), {}, 3, 0, 0), 1);
    expectSound();
    const auto& print = *library().list_type14_variable_resolution_tenprint_fingerprint_image.front();
    EXPECT_EQ(print.hll, "30");
    EXPECT_EQ(print.vll, "40");
    EXPECT_EQ(print.cga, "JPEGL");
    EXPECT_EQ(library().list_type3_low_resolution_grayscale_fingerprint_image.front()->gca, "3");
    // Keeping 30 of the 41 bytes ends the data partway through the frame header, so no size can be
    // read and the data is refused as JPEG.
    const std::string cut = head.substr(0, 30);
    expectRefused([&] { return insertImageRecord(14, -1, u8(cut), cut.size(), "JPEGL", -1, 0, 0); }, kEditRefused,
                  "Error: image data is not a valid JPEG image.");
    // Three components in the frame header: colour, which the grey-only types refuse.
    const std::string colour = head.substr(0, 26) + std::string("\xFF\xC3\x00\x11\x08\x00\x28\x00\x1E\x03"
                                                                "\x01\x11\x00\x02\x11\x00\x03\x11\x00\xFF\xDA",
                                                                21);
    expectRefused([&] { return insertImageRecord(4, -1, u8(colour), colour.size(), {}, 3, 0, 0); }, kEditRefused,
                  "Error: a Type-4 record holds 8-bit grey pictures of one component only; this picture is stored "
                  "with three colour components and cannot be inserted into it.");
    // 16 bits a sample: a type that takes them stores the stream with its frame's size.
    const auto deep = test_support::read_file(test_support::fixtures_dir() / "jpegl" / "grey16-sv3.jpl");
    // This fixture's frame header gives 33 x 21, which a Type-14 record stores. The grey-only
    // types refuse such deep samples in the next test.
    EXPECT_EQ(insertImageRecord(14, -1, deep.data(), static_cast<std::int64_t>(deep.size()), "JPEGL", -1, 0, 0), 2);
    // back() is taken because the earlier stream, inserted first, is the list's front.
    const auto& deep_print = *library().list_type14_variable_resolution_tenprint_fingerprint_image.back();
    EXPECT_EQ(deep_print.hll, "33");
    EXPECT_EQ(deep_print.vll, "21");
}

// The same picture's packed rows and Group 4 stream (tests/data/dialogs/README.md) into each binary
// type, said to be what they are and what they are not: stored only as what they are, showing the
// picture; Group 4 data must decode to exactly the given size. Grey-only types take 8-bit grey of
// one component; files storing more are refused in words that say what they store.
TEST_F(InsertionTest, BinaryDataIsStoredAsWhatItIsAndGreyOnlyTypesSayWhatAFileStores)
{
    // Reads a fixture file whole into a string, so it can be compared with a record's stored
    // bytes.
    const auto bytesOf = [](const QString& file) {
        const auto data = test_support::read_file(file.toStdString());
        return std::string(data.begin(), data.end());
    };
    const std::string packed = bytesOf(fixture("sig_packed.bin"));
    const std::string group4 = bytesOf(fixture("sig_g4.bin"));
    const QImage signature(fixture("sig30x25.pbm"));
    ASSERT_EQ(signature.size(), QSize(30, 25));
    // 30 pixels round up to 4 bytes a row, and 25 rows give 100 bytes of packed data.
    ASSERT_EQ(packed.size(), 100u);

    // The program's own JPEG 2000 save of a grey print: three equal planes.
    const auto wsq = test_support::read_file(test_support::testdata_dir() / "wsq" / "fp-1.wsq");
    std::vector<std::uint8_t> print;
    std::int32_t print_width = 0, print_height = 0, ppi = 0;
    std::optional<std::string> comment;
    ASSERT_EQ(codec::wsq_decode_image(wsq.data(), static_cast<std::int32_t>(wsq.size()), print, print_width,
                                      print_height, ppi, comment),
              1);
    // A 48 x 48 window is copied at offset (100, 100) of the print into each of three planes, so
    // the three planes are equal. The print must be at least 148 pixels on each side.
    constexpr int kSide = 48;
    std::vector<std::uint8_t> planes(3 * kSide * kSide);
    for (int plane = 0; plane < 3; ++plane)
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                planes[static_cast<std::size_t>((plane * kSide + y) * kSide + x)] =
                    print[static_cast<std::size_t>((y + 100) * print_width + x + 100)];
    std::vector<std::uint8_t> saved_jp2;
    // encode_image_file returns 1 here. The result has three equal colour components, which the
    // grey-only types refuse however grey it looks.
    ASSERT_EQ(codec::encode_image_file("print.jp2", codec::kFormatJp2, kSide, kSide, planes, saved_jp2), 1);
    const std::string print_jp2(saved_jp2.begin(), saved_jp2.end());

    struct Case {
        const char* what;
        std::int32_t type;
        const std::string* data;
        QByteArray name;  // the compression as declared
        std::int32_t code;
        std::int32_t width, height;
        QString refusal;  // empty: stored
    };
    const QString three =
        QStringLiteral("picture is stored with three colour components and cannot be inserted into it.");
    // Builds the grey-only refusal by filling in the type number and the file-specific ending.
    const auto greyOnly = [](std::int32_t type, const QString& stored) {
        return QStringLiteral("Error: a Type-%1 record holds 8-bit grey pictures of one component only; this %2")
            .arg(type)
            .arg(stored);
    };
    const std::string grey16 = bytesOf(fixture("grey16.png"));
    // More than 8 bits a sample as their code streams' headers say: SIZ and the SOF3 frame.
    const auto lossless = [](const char* name) {
        return QString::fromStdString((test_support::fixtures_dir() / "jpegl" / name).string());
    };
    const std::string grey16_jp2 = bytesOf(fixture("grey16.jp2"));
    const std::string grey12_jp2 = bytesOf(fixture("grey12.jp2"));
    const std::string grey16_jpl = bytesOf(lossless("grey16-sv3.jpl"));
    const std::string grey12_jpl = bytesOf(lossless("grey12-sv2.jpl"));
    // Builds the ending for grey samples deeper than 8 bits, naming the depth.
    const auto deeper = [](int bits) {
        return QStringLiteral("picture is stored with %1-bit grey samples and cannot be inserted into it.").arg(bits);
    };
    const std::string grey_rgb_png = bytesOf(fixture("grey-rgb.png"));
    const std::string grey_rgb_jpeg = bytesOf(fixture("grey-rgb.jpg"));
    // Half the Group 4 stream: the decoder runs out of data after 15 of the 25 rows.
    const std::string cut = group4.substr(0, group4.size() / 2);
    std::vector<Case> cases;
    // For each binary type there are six cases: both encodings declared truthfully, which are
    // stored, and four mismatches that are refused with the row where decoding stopped.
    for (const std::int32_t type : {5, 6, 8}) {
        const QString notGroup4 = QStringLiteral("Error: image data is not a Group 4 picture of 30 x %1: %2.");
        cases.push_back({"packed rows said to be packed", type, &packed, {}, 0, 30, 25, {}});
        cases.push_back({"Group 4 said to be Group 4", type, &group4, {}, 1, 30, 25, {}});
        cases.push_back({"packed rows said to be Group 4", type, &packed, {}, 1, 30, 25,
                         notGroup4.arg(25).arg(
                             QStringLiteral("it holds no valid Group 4 code after 1 of the 25 rows"))});
        // A height of 24 is one row less than the stream holds, and a height of 26 one more, so
        // Group 4 data must decode to exactly the given height.
        cases.push_back({"Group 4 of more rows", type, &group4, {}, 1, 30, 24,
                         notGroup4.arg(24).arg(QStringLiteral("it holds more than 24 rows"))});
        cases.push_back({"Group 4 of fewer rows", type, &group4, {}, 1, 30, 26,
                         notGroup4.arg(26).arg(QStringLiteral("its stream ends after 25 of the 26 rows"))});
        cases.push_back({"Group 4 cut short", type, &cut, {}, 1, 30, 25,
                         notGroup4.arg(25).arg(QStringLiteral("its stream ends after 15 of the 25 rows"))});
    }
    // For each grey-only type there are eight cases: 12- and 16-bit samples and three-component
    // grey, declared either by name or by numeric code (5 for JPEG 2000, 3 for lossless JPEG).
    for (const std::int32_t type : {3, 4}) {
        cases.push_back({"16-bit grey PNG", type, &grey16, "PNG", -1, 0, 0, greyOnly(type, deeper(16))});
        cases.push_back({"16-bit grey JPEG 2000", type, &grey16_jp2, "JP2", -1, 0, 0, greyOnly(type, deeper(16))});
        cases.push_back({"12-bit grey JPEG 2000", type, &grey12_jp2, {}, 5, 0, 0, greyOnly(type, deeper(12))});
        cases.push_back({"16-bit lossless JPEG", type, &grey16_jpl, "JPEGL", -1, 0, 0, greyOnly(type, deeper(16))});
        cases.push_back({"12-bit lossless JPEG", type, &grey12_jpl, {}, 3, 0, 0, greyOnly(type, deeper(12))});
        cases.push_back({"truecolour PNG of grey pixels", type, &grey_rgb_png, "PNG", -1, 0, 0, greyOnly(type, three)});
        cases.push_back({"three-component grey JPEG", type, &grey_rgb_jpeg, "JPEGB", -1, 0, 0, greyOnly(type, three)});
        cases.push_back({"JPEG 2000 save of a grey print", type, &print_jp2, "JP2", -1, 0, 0, greyOnly(type, three)});
    }

    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("Type-") + std::to_string(c.type) + ", " + c.what);
        const auto insert = [&] {
            return insertImageRecord(c.type, -1, u8(*c.data), static_cast<std::int64_t>(c.data->size()), c.name,
                                     c.code, c.width, c.height);
        };
        // Refused cases are checked and skipped. The rest must be stored without any message.
        if (!c.refusal.isEmpty()) {
            expectRefused(insert, kEditRefused, c.refusal);
            continue;
        }
        // Earlier cases may have left messages, so they are cleared before this insertion is
        // checked.
        messages.clear();
        const std::int32_t idc = insert();
        ASSERT_NE(idc, kEditRefused) << messages.join("|").toStdString();
        EXPECT_TRUE(messages.isEmpty()) << messages.join("|").toStdString();
        expectSound();
        // Decoding fills the bitmap, which is then compared with the PBM signature pixel by pixel.
        decodeRecordImages(c.type);
        const auto* record = dynamic_cast<const ImageRecord*>(recordAt(c.type, findRecordIndexByIdc(c.type, idc)));
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(storedImage(*record), *c.data);
        if (c.type != 8) {  // a Type-8 record's SRT is set after the insertion, by its field setter
            // The stored code must be the numeric one given, as text: "0" for packed, "1" for
            // Group 4.
            EXPECT_EQ(compressionCodeOf(*record), QByteArray::number(c.code));
        }
        // ASSERT stops at the first mismatch, so a wrong size never reaches the pixel loop and a
        // bad picture reports one pixel, not all 750.
        ASSERT_EQ(record->bitmap.size(), signature.size());
        for (int y = 0; y < 25; ++y)
            for (int x = 0; x < 30; ++x)
                ASSERT_EQ(qGray(record->bitmap.pixel(x, y)), qGray(signature.pixel(x, y))) << x << "," << y;
    }
}

TEST_F(InsertionTest, BitonalDataIsStoredWithTheGivenSize)
{
    // 16 pixels a row pack into 2 bytes, and 16 rows give 32 bytes.
    const std::string packed(2 * 16, '\x0f');
    EXPECT_EQ(insertImageRecord(6, -1, u8(packed), packed.size(), {}, 0, 16, 16), 0);
    EXPECT_EQ(insertImageRecord(8, -1, u8(packed), packed.size(), {}, 0, 16, 16), 1);
    expectSound();
    const auto& signature = *library().list_type8_signature_image.front();
    // With code 0 the Type-8 record's SRT is "0".
    EXPECT_EQ(signature.srt, "0");
    EXPECT_EQ(signature.hll, "16");
    EXPECT_EQ(storedImage(signature), packed);
}

// Group 4 data ends within the longest stream of its size: of a file longer than that, only that
// room is stored, where zeros alone follow it (sparse files of 1.9 GB here, which cost no disk);
// data after it is refused, as it could never be shown.
TEST_F(InsertionTest, GroupFourDataPaddedFarPastItsStreamStoresTheStreamAlone)
{
    constexpr int kWidth = 48;
    constexpr int kHeight = 32;
    constexpr std::int64_t kHuge = 1'900'000'000;
    // longestGroup4Stream gives the most bytes any 48 x 32 Group 4 stream can take. It sets how
    // much of a padded file is stored.
    const std::int64_t longest = longestGroup4Stream(kWidth, kHeight);
    const std::vector<std::uint8_t> coded = test_support::group4_pattern(kWidth, kHeight);
    // The stream must be longer than the 3 bytes cleared below.
    ASSERT_GT(coded.size(), 3u);
    // The same stream without its EOFB: the 24 bits and the fill after them cleared.
    std::string stream(coded.begin(), coded.end());
    std::fill(stream.end() - 3, stream.end(), '\0');
    const std::string withEnd(coded.begin(), coded.end());

    struct Case {
        const char* what;
        std::string start;
        std::int64_t size;         // sparse to this size
        std::int64_t dataAt = -1;  // a written region of `data` here
        std::string data;
        std::int64_t stored;  // bytes stored; 0: refused
    };
    // 3 << 20 = 3145728 zero bytes, written at 1 MiB to show that zeros actually written count
    // like those of a hole.
    const std::string zeros(3 << 20, '\0');
    const Case cases[] = {
        {"zeros to 1.9 GB", stream, kHuge, -1, {}, longest},
        {"zeros written out, then a hole", stream, kHuge, 1 << 20, zeros, longest},
        {"a byte set at the end", stream, kHuge, kHuge - 1, "\x01", 0},
        {"EOFB, then other data", withEnd, longest + 100, longest + 10, "junk", 0},
        {"zeros within the longest stream: the whole file", stream, longest - 5, -1, {}, longest - 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One path serves every case, and it is truncated on each open.
        const QString path = QString::fromStdString((temp.path() / "padded-signature").string());
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_EQ(file.write(c.start.data(), qint64(c.start.size())), qint64(c.start.size()));
            // resize makes the file sparse up to c.size. If it fails, GTEST_SKIP ends the whole
            // test, skipping the remaining cases too.
            if (!file.resize(c.size))
                GTEST_SKIP() << "no room for a sparse file of 1.9 GB";
            if (c.dataAt >= 0) {
                ASSERT_TRUE(file.seek(c.dataAt));
                ASSERT_EQ(file.write(c.data.data(), qint64(c.data.size())), qint64(c.data.size()));
            }
        }
        // A stored size of 0 marks a refusal, whose message names the file's size and the longest
        // stream.
        if (c.stored == 0) {
            expectRefused([&] { return insertBinaryImageFile(8, -1, path, 1, kWidth, kHeight); }, kEditRefused,
                          QStringLiteral("Error: the file holds %1 bytes, but a Group 4 picture of 48 x 32 takes at "
                                         "most %2; the bytes after them are not all 0 and would be stored but never "
                                         "shown.")
                              .arg(c.size)
                              .arg(longest));
            continue;
        }
        messages.clear();
        // The unpadded stream is inserted as a reference, so its bitmap can be compared with that
        // of the padded file.
        const std::int32_t idc = insertImageRecord(8, -1, u8(stream), stream.size(), {}, 1, kWidth, kHeight);
        ASSERT_NE(idc, kEditRefused);
        const std::int32_t padded = insertBinaryImageFile(8, -1, path, 1, kWidth, kHeight);
        ASSERT_NE(padded, kEditRefused) << messages.join("|").toStdString();
        expectSound();
        decodeRecordImages(8);
        const auto& alone = *library().list_type8_signature_image[std::size_t(findRecordIndexByIdc(8, idc))];
        const auto& record = *library().list_type8_signature_image[std::size_t(findRecordIndexByIdc(8, padded))];
        std::string expected = c.start;
        // What is stored is the start of the file padded with zeros up to the stored length, at
        // most longest bytes.
        expected.resize(std::size_t(c.stored), '\0');
        EXPECT_EQ(storedImage(record), expected);
        EXPECT_EQ(record.srt, "1");
        ASSERT_FALSE(record.bitmap.isNull());
        // The padded record must show the same picture as the stream alone, so the stored zeros
        // change nothing that is shown.
        EXPECT_EQ(record.bitmap, alone.bitmap);
    }
}

}  // namespace
}  // namespace editing_test
