// The named pictures the windows load: registered by the set-up, of the sizes and hot spots the
// windows rely on.

#include "record_library/model/library_state.h"
#include "support/test_support.h"

#include <QFile>
#include <QImage>
#include <QImageReader>

#include <gtest/gtest.h>

namespace {

int le16(const QByteArray& data, int offset)
{
    // The bytes are cast to unsigned first, so a byte of 0x80 or above is not sign-extended into
    // the result.
    return static_cast<std::uint8_t>(data[offset]) | (static_cast<std::uint8_t>(data[offset + 1]) << 8);
}

TEST(LibraryPictures, CursorsAndArrowsAreRegisteredByName)
{
    // The settings folder is scoped before the library is set up, which registers the named
    // pictures read below.
    test_support::ScopedConfigHome config;
    record_library::resetRecordLibrary();
    record_library::initRecordLibrary();
    struct Cursor { const char* name; int hot_x; int hot_y; };
    for (const Cursor& c : {Cursor{":/HAND_GRABBER", 16, 16}, Cursor{":/HAND_GRABBER_FIST", 16, 16},
                            Cursor{":/ZOOM_IN", 14, 14}, Cursor{":/ZOOM_OUT", 14, 14}}) {
        QFile file(QString::fromLatin1(c.name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << c.name;
        const QByteArray data = file.readAll();
        // Bytes 2–3 hold the file type (2 marks a cursor). Bytes 6 and 7 hold the width and height
        // of the first image, and bytes 10 and 12 hold its hot spot x and y, all little-endian.
        ASSERT_EQ(data.size(), 326) << c.name;
        EXPECT_EQ(le16(data, 2), 2) << c.name;  // a cursor file
        EXPECT_EQ(static_cast<std::uint8_t>(data[6]), 32) << c.name;
        EXPECT_EQ(static_cast<std::uint8_t>(data[7]), 32) << c.name;
        EXPECT_EQ(le16(data, 10), c.hot_x) << c.name;
        EXPECT_EQ(le16(data, 12), c.hot_y) << c.name;
        // Decoding is checked only when the Qt build has a reader for the CUR format; the byte
        // checks above run regardless.
        if (QImageReader::supportedImageFormats().contains("cur")) {
            const QImage cursor(QString::fromLatin1(c.name), "CUR");
            EXPECT_EQ(cursor.size(), QSize(32, 32)) << c.name;
        }
    }
    for (const char* name : {":/MORE_SETTINGS_ARROW_DOWN", ":/MORE_SETTINGS_ARROW_UP"}) {
        QFile file(QString::fromLatin1(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        // Each arrow is a 166-byte BMP that must decode to 16 by 6 pixels.
        EXPECT_EQ(file.size(), 166) << name;
        const QImage arrow(QString::fromLatin1(name), "BMP");
        EXPECT_EQ(arrow.size(), QSize(16, 6)) << name;
    }
}

}  // namespace
