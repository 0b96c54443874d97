// An insertion into a type whose pictures are decoded decodes the picture it brings, not every
// picture of its type again: the records whose bytes did not change keep their pictures, and what
// a decode of theirs says is not said again.

#include "editing_fixture.h"

#include "record_library/images/record_image_decoding.h"
#include "record_library/model/queries.h"

#include <QBuffer>
#include <QImage>

namespace editing_test {
namespace {

using namespace record_library;

std::string png(int width, int height, int shade)
{
    QImage picture(width, height, QImage::Format_Grayscale8);
    picture.fill(shade);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return out.toStdString();
}

const std::uint8_t* u8(const std::string& s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }

const ImageRecord& type10(std::int32_t idc)
{
    return *library().list_type10_facial_and_smt_image[std::size_t(findRecordIndexByIdc(10, idc))];
}

class KeptPicturesTest : public EditingTest {
protected:
    void SetUp() override
    {
        EditingTest::SetUp();
        loadText(type1Record({}));
    }

    std::int32_t insert(const std::string& data, std::int32_t idc = -1)
    {
        return insertImageRecord(10, idc, u8(data), std::int64_t(data.size()), "PNG", -1, 0, 0);
    }
};

TEST_F(KeptPicturesTest, RecordsWhoseBytesDidNotChangeKeepTheirPictures)
{
    const std::string first = png(20, 10, 40);
    const std::string second = png(30, 10, 80);
    const std::int32_t a = insert(first);
    const std::int32_t b = insert(second);
    // A record that does not decode: its message is said once, when its type is decoded.
    const std::string junk = "no picture here";
    const std::int32_t damaged = buildType10Record(-1, u8(junk), std::int64_t(junk.size()), "NONE", 5, 5);
    ASSERT_NE(damaged, kEditRefused);
    messages.clear();
    decodeChangedImages();
    const QStringList typeDecoded = messages;
    ASSERT_EQ(typeDecoded.size(), 1);
    const qint64 keyA = type10(a).bitmap.cacheKey();
    const qint64 keyB = type10(b).bitmap.cacheKey();
    ASSERT_FALSE(type10(a).bitmap.isNull());

    // A new record: the others keep the very pictures they had, and the type stays decoded.
    messages.clear();
    const std::int32_t c = insert(png(40, 10, 120));
    ASSERT_NE(c, kEditRefused);
    EXPECT_EQ(type10(a).bitmap.cacheKey(), keyA);
    EXPECT_EQ(type10(b).bitmap.cacheKey(), keyB);
    EXPECT_EQ(type10(c).bitmap.size(), QSize(40, 10));
    EXPECT_EQ(type10(c).bitmap.pixelColor(0, 0), QColor(120, 120, 120));
    EXPECT_TRUE(type10(damaged).bitmap.isNull());
    EXPECT_EQ(library().images_decoded[10], 1);
    for (const QString& said : typeDecoded)
        EXPECT_FALSE(messages.contains(said)) << said.toStdString();

    // A replaced record takes the new picture; a record moved by the change keeps its own.
    const std::int32_t replaced = insert(png(25, 10, 200), a);
    ASSERT_EQ(replaced, a);
    EXPECT_EQ(type10(a).bitmap.size(), QSize(25, 10));
    EXPECT_EQ(type10(a).bitmap.pixelColor(0, 0), QColor(200, 200, 200));
    EXPECT_EQ(type10(b).bitmap.cacheKey(), keyB);
    EXPECT_EQ(type10(c).bitmap.size(), QSize(40, 10));

    // The pictures are those a decode of the whole type gives.
    std::vector<QImage> kept;
    for (const auto& record : library().list_type10_facial_and_smt_image)
        kept.push_back(record->bitmap);
    messages.clear();
    decodeRecordImages(10);
    for (std::size_t i = 0; i < kept.size(); ++i)
        EXPECT_EQ(library().list_type10_facial_and_smt_image[i]->bitmap, kept[i]) << i;
    EXPECT_EQ(messages, typeDecoded);
    expectSound();
}

TEST_F(KeptPicturesTest, ATypeNotDecodedIsLeftForItsDecode)
{
    ASSERT_NE(insert(png(20, 10, 40)), kEditRefused);
    ASSERT_NE(insert(png(30, 10, 80)), kEditRefused);
    EXPECT_EQ(library().images_decoded[10], 0);
    for (const auto& record : library().list_type10_facial_and_smt_image)
        EXPECT_TRUE(record->bitmap.isNull());
}

}  // namespace
}  // namespace editing_test
