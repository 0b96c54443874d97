/*
 * Loads four cursors from resource files on first use and hands them out by their numbers 1 to 4.
 * A static array built once holds each cursor with a flag saying whether its file was read.
 * screenCursor and screenCursorFromResource both index that array, so either one triggers the
 * load, and installScreenCursors only forces it early.
 */
#include "window_support/screen_cursors.h"

#include "record_library/model/library_pictures.h"

#include <QFile>
#include <QImage>
#include <QPixmap>

#include <array>
#include <cstdint>

namespace window_support {

namespace {

struct Installed {
    QCursor cursor;
    bool from_resource = false;
};

// A cursor file's picture with the hot spot its directory entry gives.
Installed resourceCursor(const char* name, Qt::CursorShape fallback)
{
    QFile file(QString::fromLatin1(name));
    if (!file.open(QIODevice::ReadOnly))
        return {QCursor(fallback), false};
    const QByteArray data = file.readAll();
    const QImage picture = QImage::fromData(data, "CUR");
    // A CUR file's first directory entry starts after a 6-byte header, and its hot spot's x and y
    // are little-endian 16-bit words at bytes 10 and 12; fewer than 14 bytes cannot hold them.
    if (picture.isNull() || data.size() < 14)
        return {QCursor(fallback), false};
    auto le16 = [&data](int offset) {
        return static_cast<std::uint8_t>(data[offset]) | (static_cast<std::uint8_t>(data[offset + 1]) << 8);
    };
    return {QCursor(QPixmap::fromImage(picture), le16(10), le16(12)), true};
}

// Loaded on first use, once (thread-safe by the rules of local statics).
const std::array<Installed, 4>& cursors()
{
    static const std::array<Installed, 4> installed = [] {
        record_library::registerLibraryPictures();
        return std::array<Installed, 4>{resourceCursor(":/HAND_GRABBER", Qt::OpenHandCursor),
                                        resourceCursor(":/HAND_GRABBER_FIST", Qt::ClosedHandCursor),
                                        resourceCursor(":/ZOOM_IN", Qt::CrossCursor),
                                        resourceCursor(":/ZOOM_OUT", Qt::CrossCursor)};
    }();
    return installed;
}

}  // namespace

void installScreenCursors() { cursors(); }

const QCursor& screenCursor(int index)
{
    static const QCursor arrow(Qt::ArrowCursor);
    if (index < kHandGrabber || index > kZoomOut)
        return arrow;
    // The array follows the enum's order, so number 1 is element 0.
    return cursors()[static_cast<std::size_t>(index - 1)].cursor;
}

bool screenCursorFromResource(int index)
{
    if (index < kHandGrabber || index > kZoomOut)
        return false;
    return cursors()[static_cast<std::size_t>(index - 1)].from_resource;
}

}  // namespace window_support
