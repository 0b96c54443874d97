// Opening Type-8 signature data from the Type-8 page: side file, size limits, detection by file
// size, inversion, and the reference signature's stored data.

#include "image_viewer/type8_converter.h"

#include "image_viewer/image_formats.h"

#include "codec/bitonal/bitonal.h"
#include "codec/codec_settings.h"
#include "record_library/images/raw_side_file.h"
#include "record_library/images/record_image_decoding.h"
#include "record_library/model/record_library.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QFile>

#include <filesystem>

#include <sys/stat.h>

namespace {

using Bytes = std::vector<std::uint8_t>;
using image_viewer::GreyPicture;
using image_viewer::openType8File;
using image_viewer::Type8OpenRequest;
using image_viewer::Type8OpenStatus;

// A signature-like bitonal picture: a ring, a slanted stroke and a row of nothing but ink, on
// white, so that Group 4 codes it in fewer bytes than packed rows take (as real signatures are).
GreyPicture strokes(int width, int height)
{
    GreyPicture picture{Bytes(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 255), width, height};
    const int cx = width / 3;
    const int cy = height / 2;
    const int r = height / 3;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int d = (x - cx) * (x - cx) + (y - cy) * (y - cy);
            const bool ring = d >= (r - 1) * (r - 1) && d <= r * r;
            const bool stroke = x - width / 2 >= y / 2 && x - width / 2 <= y / 2 + 1;
            if (y == height / 2 || ring || stroke)
                picture.pixels[static_cast<std::size_t>(y * width + x)] = 0;
        }
    return picture;
}

Bytes pack(const GreyPicture& picture, int compression)
{
    Bytes data;
    std::int32_t length = 0;
    const auto ok = compression == 1
                        ? codec::gray_to_type8_g4(picture.pixels, picture.width, picture.height, data, length)
                        : codec::gray_to_type8_raw(picture.pixels, picture.width, picture.height, data, length);
    EXPECT_EQ(ok, 1);
    data.resize(static_cast<std::size_t>(length));
    return data;
}

Bytes inverted(Bytes grey)
{
    image_viewer::invertType8Grey(grey);
    return grey;
}

class Type8Open : public ::testing::Test {
protected:
    void SetUp() override
    {
        codec::reset_codec_state();
        record_library::resetRawImageWork();
    }
    QString file(const char* name) const { return QString::fromStdString((dir_.path() / name).string()); }
    QString writeData(const char* name, const Bytes& bytes) const
    {
        test_support::write_file(dir_.path() / name, bytes);
        return file(name);
    }

    test_support::TempDir dir_;
};

TEST_F(Type8Open, PackedAndGroup4WithAndWithoutSideFileDetectionAndInversion)
{
    const GreyPicture picture = strokes(53, 29);
    struct Case {
        int compression;  // of the data on disk
        bool sideFile;
        bool detect;
        bool invert;
    };
    int n = 0;
    for (int compression : {0, 1})
        for (bool sideFile : {false, true})
            for (bool detect : {false, true})
                for (bool invert : {false, true}) {
                    const Case c{compression, sideFile, detect, invert};
                    SCOPED_TRACE(::testing::Message() << "compression " << c.compression << " side " << c.sideFile
                                                      << " detect " << c.detect << " invert " << c.invert);
                    const std::string name = "sig" + std::to_string(n++) + ".bin";
                    const QString data = writeData(name.c_str(), pack(picture, c.compression));
                    Type8OpenRequest request;
                    request.fileName = data;
                    request.detectCompression = c.detect;
                    request.invert = c.invert;
                    if (c.sideFile) {
                        // The side file overrides whatever the page's edits hold.
                        ASSERT_TRUE(record_library::writeRawSideFile(data, {c.compression, 53, 29}));
                        request.given = {1 - c.compression, 7, 9};
                    } else {
                        // Without detection, the page's combo box must name the right compression.
                        request.given = {c.compression, 53, 29};
                    }
                    const auto result = openType8File(request);
                    ASSERT_EQ(result.status, Type8OpenStatus::Opened);
                    EXPECT_EQ(result.sideFileRead, c.sideFile);
                    EXPECT_EQ(result.used.compression, c.compression);
                    EXPECT_EQ(result.used.width, 53);
                    EXPECT_EQ(result.used.height, 29);
                    EXPECT_FALSE(result.largerThanExpected);
                    EXPECT_EQ(result.grey.pixels, c.invert ? inverted(picture.pixels) : picture.pixels);
                    ASSERT_EQ(result.picture.size(), QSize(53, 29));
                    EXPECT_EQ(result.picture.pixel(0, 14), c.invert ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
                    EXPECT_EQ(record_library::rawImageWork().PaddedPixelCount, 56 * 29);
                }
}

TEST_F(Type8Open, SizeOutsideOneToFourThousandReadsNothing)
{
    // Enough packed data for the largest size taken.
    const QString data = writeData("a.bin", Bytes(4000 * 4000 / 8, 0));
    struct Case {
        int width;
        int height;
        Type8OpenStatus status;
    };
    for (const Case& c : {Case{0, 10, Type8OpenStatus::WidthOutOfRange}, Case{4001, 10, Type8OpenStatus::WidthOutOfRange},
                          Case{-5, 10, Type8OpenStatus::WidthOutOfRange}, Case{10, 0, Type8OpenStatus::HeightOutOfRange},
                          Case{10, 4001, Type8OpenStatus::HeightOutOfRange},
                          Case{4000, 4000, Type8OpenStatus::Opened}, Case{1, 1, Type8OpenStatus::Opened}}) {
        SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height);
        Type8OpenRequest request;
        request.fileName = data;
        request.given = {0, c.width, c.height};
        request.detectCompression = false;
        const auto result = openType8File(request);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.picture.isNull(), c.status != Type8OpenStatus::Opened);
    }
}

TEST_F(Type8Open, SideFileOutsideTheLimitsIsRefusedToo)
{
    const QString data = writeData("big.bin", Bytes(10, 0));
    ASSERT_TRUE(record_library::writeRawSideFile(data, {0, 5000, 20}));
    Type8OpenRequest request;
    request.fileName = data;
    request.given = {0, 80, 1};
    EXPECT_EQ(openType8File(request).status, Type8OpenStatus::WidthOutOfRange);
}

TEST_F(Type8Open, DetectionBySizeAndTheLargerThanExpectedWarning)
{
    struct Case {
        const char* sideFile;  // null: none
        int width;
        int height;
        int fileSize;
        bool detect;
        int compression;
        bool larger;
    };
    for (const Case& c : {
             Case{nullptr, 100, 50, 650, true, 0, false},
             Case{nullptr, 100, 50, 400, true, 1, false},
             Case{nullptr, 100, 50, 700, true, 0, true},
             Case{nullptr, 100, 50, 400, false, 0, false},
             // The side file's compression gives way to the size when detection is on.
             Case{"1\r\n300\r\n120\r\n", 0, 0, 4500, true, 1, false},
             Case{"1\r\n300\r\n120\r\n", 0, 0, 4560, true, 0, false},
             Case{"1\r\n300\r\n120\r\n", 0, 0, 4560, false, 1, false},
         }) {
        SCOPED_TRACE(::testing::Message() << c.width << " " << c.fileSize << " " << c.detect);
        record_library::resetRawImageWork();
        const QString data = writeData("d.bin", Bytes(static_cast<std::size_t>(c.fileSize), 0));
        QFile::remove(file("d.txt"));
        if (c.sideFile)
            test_support::write_file(dir_.path() / "d.txt", Bytes(c.sideFile, c.sideFile + std::strlen(c.sideFile)));
        Type8OpenRequest request;
        request.fileName = data;
        request.given = {0, c.width, c.height};
        request.detectCompression = c.detect;
        const auto result = openType8File(request);
        EXPECT_EQ(result.used.compression, c.compression);
        EXPECT_EQ(result.largerThanExpected, c.larger);
        EXPECT_EQ(result.fileSize, c.fileSize);
        EXPECT_EQ(record_library::rawImageWork().DetectCompression, c.detect);
        if (c.sideFile) {
            EXPECT_EQ(record_library::rawImageWork().PaddedPixelCount, 304 * 120);
        }
    }
}

TEST_F(Type8Open, DamagedSideFileIsIgnoredAndTheEditsServe)
{
    const GreyPicture picture = strokes(16, 4);
    const QString data = writeData("s.bin", pack(picture, 0));
    test_support::write_file(dir_.path() / "s.txt", Bytes{'x', '\r', '\n'});
    Type8OpenRequest request;
    request.fileName = data;
    request.given = {0, 16, 4};
    const auto result = openType8File(request);
    EXPECT_TRUE(result.sideFileInvalid);
    EXPECT_FALSE(result.sideFileRead);
    ASSERT_EQ(result.status, Type8OpenStatus::Opened);
    EXPECT_EQ(result.grey.pixels, picture.pixels);
}

TEST_F(Type8Open, MissingEmptyAndUndecodableFiles)
{
    Type8OpenRequest request;
    request.given = {1, 40, 40};
    request.detectCompression = false;
    request.fileName = file("none.bin");
    EXPECT_EQ(openType8File(request).status, Type8OpenStatus::CannotRead);
    request.fileName = QString::fromStdString(dir_.path().string());
    EXPECT_EQ(openType8File(request).status, Type8OpenStatus::CannotRead);
    // Group 4 data of which not one line decodes, bytes that are no Group 4 stream at all or no
    // bytes, end after 0 lines.
    for (const auto& [name, bytes] : {std::pair{"junk.bin", Bytes(64, 0x00)}, std::pair{"nothing.bin", Bytes()}}) {
        SCOPED_TRACE(name);
        request.fileName = writeData(name, bytes);
        const auto result = openType8File(request);
        EXPECT_EQ(result.status, Type8OpenStatus::DataShort);
        EXPECT_TRUE(result.picture.isNull());
        ASSERT_TRUE(result.shortfall);
        EXPECT_EQ(result.shortfall->lines, 0);
        EXPECT_EQ(result.shortfall->fileBytes, static_cast<qint64>(bytes.size()));
    }
    // An empty file is packed data that end before the picture.
    request.fileName = writeData("empty.bin", Bytes());
    request.given = {0, 8, 2};
    EXPECT_EQ(openType8File(request).status, Type8OpenStatus::DataShort);
}

// Data that end before the picture their size describes are refused, never padded: packed data
// of fewer bytes than the rows, a Group 4 stream of fewer lines (a signature of another size
// left beside the side file). The message names the data file, where the size came from, and the
// sizes. Data that just reach open.
TEST_F(Type8Open, DataShorterThanTheSizeNeedsAreRefusedNamingBothFilesAndTheSizes)
{
    const Bytes shorter = pack(strokes(545, 20), 1);  // 20 lines of the 622 the side file gives
    struct Case {
        const char* name;
        Bytes data;
        bool sideFile;  // else the size comes from the page's edits
        int compression;
        bool detect;
        Type8OpenStatus status;
        const char* text;  // after the data file's name
    };
    const Case cases[] = {
        {"packed.bin", Bytes(192, 0), true, 0, false, Type8OpenStatus::DataShort,
         "\r\nis shorter than its side file\r\n%1/packed.txt\r\nneeds: it holds 192 bytes, and 545 x 622 pixels of "
         "packed data need 42918 bytes."},
        {"given.bin", Bytes(192, 0), false, 0, false, Type8OpenStatus::DataShort,
         "\r\nis shorter than the width and height given need: it holds 192 bytes, and 545 x 622 pixels of packed "
         "data need 42918 bytes."},
        {"fax.bin", shorter, true, 1, false, Type8OpenStatus::DataShort, nullptr},
        // Detection takes short data for Group 4; these end after 20 lines all the same.
        {"detected.bin", shorter, true, 0, true, Type8OpenStatus::DataShort, nullptr},
        {"whole.bin", Bytes(42918, 0), true, 0, false, Type8OpenStatus::Opened, nullptr},
        {"wholefax.bin", pack(strokes(545, 622), 1), true, 1, false, Type8OpenStatus::Opened, nullptr},
    };
    const QString folder = QString::fromStdString(dir_.path().string());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Type8OpenRequest request;
        request.fileName = writeData(c.name, c.data);
        request.detectCompression = c.detect;
        request.given = {0, 545, 622};
        if (c.sideFile) {
            ASSERT_TRUE(record_library::writeRawSideFile(request.fileName, {c.compression, 545, 622}));
        }
        const auto result = openType8File(request);
        ASSERT_EQ(result.status, c.status);
        if (c.status == Type8OpenStatus::Opened) {
            EXPECT_EQ(result.picture.size(), QSize(545, 622));
            continue;
        }
        EXPECT_TRUE(result.picture.isNull());
        ASSERT_TRUE(result.shortfall);
        EXPECT_EQ(result.shortfall->fileBytes, static_cast<qint64>(c.data.size()));
        const QString text = image_viewer::type8ShortfallText(request.fileName, result.sideFileRead, result.used, *result.shortfall);
        if (c.text) {
            EXPECT_EQ(text, "Error: Type-8 data file\r\n" + request.fileName + QString::fromLatin1(c.text).arg(folder));
        } else {
            EXPECT_EQ(result.shortfall->lines, 20);
            EXPECT_EQ(text, "Error: Type-8 data file\r\n" + request.fileName + "\r\nis shorter than its side file\r\n" +
                                image_viewer::changeFileExtension(request.fileName, ".txt") +
                                QStringLiteral("\r\nneeds: its %1 bytes of Group 4 data end after 20 of the 622 lines of "
                                               "545 x 622 pixels.")
                                    .arg(c.data.size()));
        }
    }
}

// Neither the data nor its side file is waited on when it is a pipe nobody writes to: the data is
// refused unread, the side file ignored as a damaged one is. Data beyond the size limit is measured
// (for the warnings) but not read.
TEST_F(Type8Open, PipesAndOversizedDataAreRefusedUnread)
{
    const GreyPicture picture = strokes(16, 4);
    ASSERT_EQ(mkfifo((dir_.path() / "waiting.bin").c_str(), 0600), 0);
    Type8OpenRequest request;
    request.given = {0, 16, 4};
    request.fileName = file("waiting.bin");
    EXPECT_EQ(openType8File(request).status, Type8OpenStatus::CannotRead);

    request.fileName = writeData("s.bin", pack(picture, 0));
    ASSERT_EQ(mkfifo((dir_.path() / "s.txt").c_str(), 0600), 0);
    const auto beside = openType8File(request);
    EXPECT_TRUE(beside.sideFileInvalid);
    ASSERT_EQ(beside.status, Type8OpenStatus::Opened);
    EXPECT_EQ(beside.grey.pixels, picture.pixels);

    const auto large = dir_.path() / "large.bin";
    test_support::write_file(large, {});
    std::filesystem::resize_file(large, image_viewer::kType8MaxFileBytes + 1);
    request.fileName = file("large.bin");
    const auto oversized = openType8File(request);
    EXPECT_EQ(oversized.status, Type8OpenStatus::CannotRead);
    EXPECT_EQ(oversized.fileSize, image_viewer::kType8MaxFileBytes + 1);
    EXPECT_TRUE(oversized.largerThanExpected);
    EXPECT_TRUE(oversized.grey.empty());
}

// The packed signature of the reference file, written out as a ".bin" with its side file, opens to
// the picture the main window decodes from the record.
TEST_F(Type8Open, ReferenceSignatureSavedWithSideFileMatchesTheRecordPicture)
{
    record_library::resetRecordLibrary();
    const auto path = test_support::testdata_dir() / "ansi" / "type-8-sig.an2";
    ASSERT_EQ(record_library::readNistFile(QString::fromStdString(path.string())), 1);
    record_library::decodeType8Images();
    auto& records = record_library::library().list_type8_signature_image;
    ASSERT_EQ(records.size(), 1u);
    const auto& record = *records[0];
    ASSERT_FALSE(record.bitmap.isNull());
    const std::span<const std::uint8_t> stored = record.imageBytes();
    const QString data = writeData("type8.bin", Bytes(stored.begin(), stored.end()));
    ASSERT_TRUE(record_library::writeRawSideFile(
        data, {record.srt.toInt(), record.bitmap.width(), record.bitmap.height()}));

    Type8OpenRequest request;
    request.fileName = data;
    const auto result = openType8File(request);
    ASSERT_EQ(result.status, Type8OpenStatus::Opened);
    EXPECT_TRUE(result.sideFileRead);
    EXPECT_EQ(result.used.width, 1968);
    EXPECT_EQ(result.used.height, 197);
    EXPECT_EQ(result.used.compression, 0);
    EXPECT_EQ(result.picture.convertToFormat(QImage::Format_RGB32), record.bitmap.convertToFormat(QImage::Format_RGB32));
    record_library::resetRecordLibrary();
}

}  // namespace
