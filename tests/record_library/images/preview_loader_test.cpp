// The preview of image files: each format by its extension in any case, raw grey data of a given
// size, raw binary data read as packed rows or Group 4 by its byte count, and what a failure
// leaves behind and says.

#include "record_library/images/preview_loader.h"
#include "record_library/images/raw_side_file.h"
#include "record_library/model/library_fixture.h"
#include "support/picture_difference.h"

#include <QFile>
#include <QImage>

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace record_library {
namespace {

constexpr PreviewKind kGrey = PreviewKind::grey_detected;
constexpr PreviewKind kBinary = PreviewKind::type8_packed;

QString fixture(const char* name)
{
    return QString::fromStdString((test_support::fixtures_dir() / "dialogs" / name).string());
}

QString shared(const char* folder, const char* name)
{
    return QString::fromStdString((test_support::testdata_dir() / folder / name).string());
}

using test_support::largestSampleDifference;

class PreviewLoaderTest : public testing::LibraryTest {
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        resetRawImageWork();
        work = QImage(100, 100, QImage::Format_RGB888);
        work.fill(Qt::red);
    }
    QString copyAs(const QString& from, const char* name)
    {
        const QString to = QString::fromStdString((temp.path() / name).string());
        QFile::remove(to);
        EXPECT_TRUE(QFile::copy(from, to));
        return to;
    }
    QString writeBytes(const char* name, const QByteArray& bytes)
    {
        const QString path = QString::fromStdString((temp.path() / name).string());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    static QByteArray readAll(const QString& path)
    {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }

    test_support::TempDir temp;
    QImage work;
};

// Each format against what another tool made of the same picture. A file's extension decides, in
// any case; ".jpe" is not a JPEG extension.
TEST_F(PreviewLoaderTest, DecodesEachFormatByItsExtensionInAnyCase)
{
    const QImage photo(fixture("photo.ppm"));
    const QImage fingerprint(shared("wsq", "fp-1.png"));
    ASSERT_FALSE(photo.isNull());
    ASSERT_FALSE(fingerprint.isNull());
    struct Case {
        QString file;
        const QImage* expected;
        int tolerance;
    };
    const Case cases[] = {
        {shared("wsq", "fp-1.wsq"), &fingerprint, 1},
        {copyAs(shared("wsq", "fp-1.wsq"), "F.WSQ"), &fingerprint, 1},
        {fixture("photo.jpg"), &photo, 40},  // lossy at quality 90
        {copyAs(fixture("photo.jpg"), "F.JPEG"), &photo, 40},
        {fixture("photo.png"), &photo, 0},
        {copyAs(fixture("photo.png"), "F.Png"), &photo, 0},
        {fixture("photo.jp2"), &photo, 0},  // lossless
        {copyAs(fixture("photo.jp2"), "F.JP2"), &photo, 0},
    };
    for (const Case& c : cases) {
        work.fill(Qt::red);
        ASSERT_TRUE(loadImageFileForPreview(c.file, 0, 0, kGrey, work)) << c.file.toStdString();
        const int difference = largestSampleDifference(work, *c.expected);
        EXPECT_GE(difference, 0) << c.file.toStdString();
        EXPECT_LE(difference, c.tolerance) << c.file.toStdString();
        EXPECT_EQ(work.format(), QImage::Format_RGB888);
    }
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'|').toStdString();

    // A JPEG named .jpe is raw data: with no size it is only the size message and no picture.
    ASSERT_TRUE(loadImageFileForPreview(copyAs(fixture("photo.jpg"), "F.jpe"), 0, 0, kBinary, work));
    EXPECT_TRUE(work.isNull());
    EXPECT_EQ(errors.size(), 1);
}

// 30 x 25 pixels: rows padded to 32 bits, 100 bytes packed. More bytes are reported and still
// shown; fewer are Group 4; a size of 0 shows nothing.
TEST_F(PreviewLoaderTest, ReadsRawDataByItsByteCount)
{
    const QImage pbm(fixture("sig30x25.pbm"));  // Qt's own PBM reader
    ASSERT_EQ(pbm.size(), QSize(30, 25));
    const QByteArray packed = readAll(fixture("sig_packed.bin"));
    const QByteArray group4 = readAll(fixture("sig_g4.bin"));
    ASSERT_EQ(packed.size(), 100);
    ASSERT_LT(group4.size(), 100);
    const QString sizeMessage = QStringLiteral(
        "Error: byte array size larger than expected.\r\nMost probably image width or height should be bigger "
        "than currently set.");

    struct Case {
        const char* name;
        QByteArray bytes;
        int width;
        int height;
        bool sizeMessage;
        bool picture;
    };
    const Case cases[] = {
        {"packed.bin", packed, 30, 25, false, true},
        {"longer.raw", packed + QByteArray(1, '\0'), 30, 25, true, true},
        {"group4.g4", group4, 30, 25, false, true},
        {"sixty.dat", group4 + QByteArray(60 - group4.size(), '\0'), 30, 25, false, true},
        {"nosize.bin", packed, 0, 0, true, false},
    };
    for (const Case& c : cases) {
        errors.clear();
        ASSERT_TRUE(loadImageFileForPreview(writeBytes(c.name, c.bytes), c.width, c.height, kBinary, work)) << c.name;
        EXPECT_EQ(errors.size(), c.sizeMessage ? 1 : 0) << c.name;
        if (c.sizeMessage && !errors.isEmpty()) {
            EXPECT_EQ(errors.front(), sizeMessage);
        }
        if (c.picture) {
            EXPECT_EQ(largestSampleDifference(work, pbm), 0) << c.name;
        } else {
            EXPECT_TRUE(work.isNull()) << c.name;
        }
    }
}

// The viewer's raw-image values change for raw previews only, and only those two.
TEST_F(PreviewLoaderTest, SetsTheSharedRawValuesForRawPreviewsOnly)
{
    RawImageWork& shared_work = rawImageWork();
    shared_work.DetectCompression = false;
    shared_work.PaddedPixelCount = 7;
    shared_work.Type8DataLength = 9;
    ASSERT_TRUE(loadImageFileForPreview(fixture("photo.png"), 30, 25, kGrey, work));
    ASSERT_TRUE(loadImageFileForPreview(shared("wsq", "fp-1.wsq"), 30, 25, kGrey, work));
    EXPECT_FALSE(shared_work.DetectCompression);
    EXPECT_EQ(shared_work.PaddedPixelCount, 7);

    ASSERT_TRUE(loadImageFileForPreview(fixture("sig_g4.bin"), 30, 25, kBinary, work));
    EXPECT_TRUE(shared_work.DetectCompression);
    EXPECT_EQ(shared_work.PaddedPixelCount, 32 * 25);
    EXPECT_EQ(shared_work.Type8DataLength, 9);

    // The count of the largest size the dialogs take does not fit 32 bits: it stays at the top.
    ASSERT_TRUE(loadImageFileForPreview(fixture("sig_g4.bin"), 65535, 65535, kBinary, work));
    EXPECT_EQ(shared_work.PaddedPixelCount, std::numeric_limits<qint32>::max());
}

// Grey samples for the grey kinds, whatever the extension: a 40 x 50 ramp shows pixel for pixel
// without a word; more bytes than the size needs are reported and still shown.
TEST_F(PreviewLoaderTest, ReadsRawGreyDataForTheGreyKinds)
{
    QByteArray ramp(40 * 50, '\0');
    for (int index = 0; index < ramp.size(); ++index)
        ramp[index] = static_cast<char>(index % 40 * 6 + index / 40);
    for (const PreviewKind kind : {PreviewKind::grey_uncompressed, PreviewKind::grey_detected}) {
        for (const char* name : {"ramp.raw", "ramp"}) {
            errors.clear();
            ASSERT_TRUE(loadImageFileForPreview(writeBytes(name, ramp), 40, 50, kind, work)) << name;
            EXPECT_TRUE(errors.isEmpty()) << errors.join(u'|').toStdString();
            ASSERT_EQ(work.size(), QSize(40, 50)) << name;
            for (int y = 0; y < 50; ++y)
                for (int x = 0; x < 40; ++x) {
                    const int grey = static_cast<std::uint8_t>(ramp[y * 40 + x]);
                    ASSERT_EQ(work.pixel(x, y), qRgb(grey, grey, grey)) << x << "," << y;
                }
        }
    }
    errors.clear();
    ASSERT_TRUE(loadImageFileForPreview(writeBytes("longer.raw", ramp + "x"), 40, 50, kGrey, work));
    EXPECT_EQ(errors, QStringList{QStringLiteral("Error: byte array size larger than expected.\r\nMost probably image "
                                                 "width or height should be bigger than currently set.")});
    EXPECT_EQ(work.size(), QSize(40, 50));
}

// A picture that does not decode is an empty one, never the previous file's, and one line says
// what the file could not be read as.
TEST_F(PreviewLoaderTest, UndecodableDataGivesAnEmptyPictureAndSaysSo)
{
    QByteArray damaged = readAll(fixture("photo.jpg"));
    damaged.truncate(20);
    QByteArray ramp(40 * 50 - 1, '\x40');
    struct Case {
        QString file;
        PreviewKind kind;
        const char* message;
    };
    const Case cases[] = {
        {writeBytes("damaged.jpg", damaged), kGrey, "Error: damaged.jpg cannot be read as a JPEG image."},
        {writeBytes("damaged.png", "\x89PNG\r\n\x1a\nxx"), kGrey, "Error: damaged.png cannot be read as a PNG image."},
        {writeBytes("damaged.wsq", "\xff\xa0\xff"), kGrey, "Error: damaged.wsq cannot be read as a WSQ image."},
        {writeBytes("damaged.jp2", "\0\0\0\x0cjP  "), kGrey, "Error: damaged.jp2 cannot be read as a JPEG 2000 image."},
        {copyAs(fixture("photo.png"), "photo.wsq"), kGrey, "Error: photo.wsq cannot be read as a WSQ image."},
        {writeBytes("short.raw", ramp), PreviewKind::grey_uncompressed,
         "Error: short.raw cannot be read as uncompressed grey data of 40 x 50 pixels."},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(loadImageFileForPreview(fixture("photo.png"), 0, 0, kGrey, work));
        ASSERT_FALSE(work.isNull());
        errors.clear();
        EXPECT_TRUE(loadImageFileForPreview(c.file, 40, 50, c.kind, work)) << c.file.toStdString();
        EXPECT_TRUE(work.isNull()) << c.file.toStdString();
        EXPECT_EQ(errors, QStringList{QString::fromLatin1(c.message)});
    }
}

// A file that cannot be read is reported and the previous preview stays.
TEST_F(PreviewLoaderTest, UnreadableFilesAreReportedAndChangeNothing)
{
    const QString missing = QString::fromStdString((temp.path() / "missing.wsq").string());
    EXPECT_FALSE(loadImageFileForPreview(missing, 0, 0, kGrey, work));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors.front(), QStringLiteral("Error: file not found. Unable to read file:\r\n") + missing);
    EXPECT_EQ(work.size(), QSize(100, 100));
    EXPECT_EQ(work.pixelColor(0, 0), QColor(Qt::red));

    // 2 GiB: sizes are 32-bit, so such a file is refused before it is read (a sparse file here).
    const QString huge = QString::fromStdString((temp.path() / "huge.raw").string());
    QFile file(huge);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    if (!file.resize(qint64{1} << 31))
        GTEST_SKIP() << "no room for a sparse file of 2 GiB";
    file.close();
    errors.clear();
    EXPECT_FALSE(loadImageFileForPreview(huge, 30, 25, kBinary, work));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.front().startsWith(QStringLiteral("Error: file is too large (2 GB or more).")));
    EXPECT_EQ(work.pixelColor(0, 0), QColor(Qt::red));
}

// Raw data are judged by their size: of a file of 1.9 GB, only the start that the picture uses is
// read (the packed rows, the samples, or the longest Group 4 stream of the size), and the size
// message comes as before.
TEST_F(PreviewLoaderTest, RawDataOfAHugeFileAreReadNoFurtherThanThePictureUses)
{
    constexpr std::int64_t kFileSize = 1'900'000'000;
    const QByteArray group4 = readAll(fixture("noise48x32_g4.bin"));
    ASSERT_FALSE(group4.isEmpty());
    const QString sizeMessage = QStringLiteral(
        "Error: byte array size larger than expected.\r\nMost probably image width or height should be bigger than "
        "currently set.");
    struct Case {
        const char* what;
        PreviewKind kind;
        int width;
        int height;
        std::int32_t recordType;
        QByteArray start;  // zeros follow to the file's size
        std::int64_t mostRead;
        bool sizeMessage;  // else the record's own words
    };
    const Case cases[] = {
        {"packed rows", PreviewKind::type8_packed, 300, 80, 0, {}, 38 * 80, true},
        {"packed rows, Group 4 chosen", PreviewKind::type6_group4, 300, 80, 0, {}, longestGroup4Stream(300, 80), true},
        {"Group 4 before zeros", PreviewKind::type8_group4, 48, 32, 0, group4, longestGroup4Stream(48, 32), false},
        {"grey samples", PreviewKind::grey_uncompressed, 40, 50, 0, {}, 40 * 50, true},
        {"Type-10 colour planes", PreviewKind::type10_uncompressed, 40, 50, 10, {}, 3 * 40 * 50, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::int64_t handedOut = 0;
        const FilePartReader read = [&](std::int64_t offset, std::int64_t length) {
            length = std::max<std::int64_t>(0, std::min(length, kFileSize - offset));
            QByteArray part(static_cast<qsizetype>(length), '\0');
            part.replace(0, std::max<qsizetype>(0, std::min<qsizetype>(c.start.size() - offset, part.size())),
                         c.start.mid(offset, part.size()));
            handedOut += part.size();
            return part;
        };
        errors.clear();
        QString kindText;
        const std::optional<QImage> picture =
            previewRawData(kFileSize, read, c.width, c.height, c.kind, c.recordType, kindText);
        ASSERT_TRUE(picture.has_value());
        EXPECT_EQ(picture->size(), QSize(c.width, c.height));
        EXPECT_LE(handedOut, c.mostRead);
        if (c.recordType != 0) {
            ASSERT_EQ(errors.size(), 1);
            EXPECT_TRUE(errors.front().contains(QStringLiteral("1900000000"))) << errors.front().toStdString();
        } else {
            EXPECT_EQ(errors, c.sizeMessage ? QStringList{sizeMessage} : QStringList{});
        }
    }

    // The same through the file: a sparse one, refused nothing, shown with the size message.
    const QString huge = QString::fromStdString((temp.path() / "huge-signature").string());
    QFile file(huge);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    if (!file.resize(kFileSize))
        GTEST_SKIP() << "no room for a sparse file of 1.9 GB";
    file.close();
    errors.clear();
    ASSERT_TRUE(loadImageFileForPreview(huge, 300, 80, kBinary, work));
    EXPECT_EQ(errors, QStringList{sizeMessage});
    EXPECT_EQ(work.size(), QSize(300, 80));
}

}  // namespace
}  // namespace record_library
