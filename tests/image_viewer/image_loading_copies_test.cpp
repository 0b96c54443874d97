// The viewer holds one copy of a picture it reads: netpbm samples and 1-bit Type-8 rows go straight
// into the picture's rows, with no planes or grey copy of the picture beside them, and show what
// the toolkit's own reader (or the Type-8 page's grey) shows of the same file.

#include "image_viewer/image_loading.h"
#include "image_viewer/type8_converter.h"

#include "codec/bitonal/group4.h"
#include "record_library/images/raw_side_file.h"
#include "tests/support/allocation_watch.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>

#include <string>
#include <vector>

namespace {

constexpr int kSide = 2048;

class ImageLoadingCopies : public ::testing::Test {
protected:
    QString write(const char* name, const QByteArray& bytes) const
    {
        const QString file = QString::fromStdString((dir.path() / name).string());
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return file;
    }
    // The picture's rows are the toolkit's, not seen; planes or a grey copy of it would be.
    static image_viewer::LoadedImage watchedLoad(const QString& file, std::size_t& most)
    {
        image_viewer::LoadedImage loaded;
        most = allocation_watch::largestDuring([&] { loaded = image_viewer::loadImageFile(file); });
        return loaded;
    }
    test_support::TempDir dir;
};

QByteArray netpbm(const char* header, int width, int height, const QByteArray& samples)
{
    return QByteArray(header) + QByteArray::number(width) + ' ' + QByteArray::number(height) +
           (header[1] == '4' ? "\n" : "\n255\n") + samples;
}

// A small file of each kind shows what Qt's reader shows; a header that declares a large picture
// over a few samples is read without a copy of the picture beside its rows (the rest is black).
TEST_F(ImageLoadingCopies, NetpbmSamplesGoStraightIntoThePicture)
{
    QByteArray grey, colour, bits;
    for (int i = 0; i < 5 * 3; ++i) {
        grey.append(static_cast<char>(i * 17));
        colour.append(static_cast<char>(i * 17)).append(static_cast<char>(255 - i * 9)).append(static_cast<char>(i * 5));
    }
    bits = QByteArray("\xA5\x00\x5A\x80\xFF\x00", 6);  // 9 x 3, two bytes a row
    const struct {
        const char* name;
        QByteArray bytes;
        const char* qtFormat;
    } small[] = {
        {"small.pgm", netpbm("P5\n", 5, 3, grey), "PGM"},
        {"small.ppm", netpbm("P6\n", 5, 3, colour), "PPM"},
        {"small.pbm", netpbm("P4\n", 9, 3, bits), "PBM"},
    };
    for (const auto& file : small) {
        SCOPED_TRACE(file.name);
        const image_viewer::LoadedImage loaded = image_viewer::loadImageFile(write(file.name, file.bytes));
        ASSERT_TRUE(loaded.ok());
        const QImage expected = QImage::fromData(file.bytes, file.qtFormat).convertToFormat(QImage::Format_RGB888);
        ASSERT_FALSE(expected.isNull());
        EXPECT_EQ(loaded.picture.convertToFormat(QImage::Format_RGB888), expected);
    }

    for (const char* header : {"P5\n", "P6\n", "P4\n"}) {
        SCOPED_TRACE(header);
        const QString name = QStringLiteral("declared.p%1m").arg(header[1] == '4' ? 'b' : header[1] == '5' ? 'g' : 'p');
        std::size_t most = 0;
        const image_viewer::LoadedImage loaded =
            watchedLoad(write(name.toLatin1().constData(), netpbm(header, kSide, kSide, QByteArray(90, '\x7F'))), most);
        ASSERT_TRUE(loaded.ok());
        ASSERT_EQ(loaded.picture.size(), QSize(kSide, kSide));
        EXPECT_EQ(loaded.picture.pixel(kSide - 1, kSide - 1), qRgb(0, 0, 0));
        EXPECT_LT(most, std::size_t{64} << 10);
    }
}

// Packed and Group 4 Type-8 data show what the Type-8 page's grey shows, drawn from their 1-bit
// rows: no grey or 32-bit copy of the picture is made on the way.
TEST_F(ImageLoadingCopies, Type8RowsGoStraightIntoThePicture)
{
    std::vector<std::uint8_t> rows(std::size_t(kSide / 8) * kSide, 0);
    for (std::size_t i = 0; i < rows.size(); i += 7)
        rows[i] = static_cast<std::uint8_t>(i * 31);
    std::vector<std::uint8_t> group4;
    std::int32_t length = 0;
    codec::g4_compress_mem(rows, kSide, kSide, group4, length);
    ASSERT_GT(length, 0);
    const struct {
        const char* name;
        int compression;
        QByteArray bytes;
    } pairs[] = {
        {"packed.bin", 0, QByteArray(reinterpret_cast<const char*>(rows.data()), qsizetype(rows.size()))},
        {"group4.bin", 1, QByteArray(reinterpret_cast<const char*>(group4.data()), length)},
    };
    for (const auto& pair : pairs) {
        SCOPED_TRACE(pair.name);
        const QString file = write(pair.name, pair.bytes);
        ASSERT_TRUE(record_library::writeRawSideFile(file, {pair.compression, kSide, kSide}));
        std::size_t most = 0;
        const image_viewer::LoadedImage loaded = watchedLoad(file, most);
        ASSERT_TRUE(loaded.ok());
        EXPECT_EQ(loaded.bitDepth, 1);
        EXPECT_LT(most, std::size_t{kSide} * kSide);  // a grey copy would take one byte a pixel

        const image_viewer::Type8Decoded grey = image_viewer::decodeType8Data(
            {reinterpret_cast<const std::uint8_t*>(pair.bytes.constData()), std::size_t(pair.bytes.size())},
            {pair.compression, kSide, kSide});
        ASSERT_FALSE(grey.grey.empty());
        EXPECT_EQ(loaded.picture.convertToFormat(QImage::Format_RGB888),
                  image_viewer::greyToImage(grey.grey).convertToFormat(QImage::Format_RGB888));
    }
}

}  // namespace
