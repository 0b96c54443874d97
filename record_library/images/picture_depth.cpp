/*
 * Reduces a picture to one bit-depth number, either from the pixel format a reader chose or from
 * the decoded pixels, and turns that number into display text.
 */
#include "record_library/images/picture_depth.h"

#include <algorithm>

namespace record_library {

namespace {

bool greyPalette(const QImage& picture)
{
    const QList<QRgb> palette = picture.colorTable();
    // An empty colour table does not count as grey, and every entry must have equal red, green and
    // blue.
    return !palette.isEmpty() && std::all_of(palette.begin(), palette.end(), [](QRgb colour) {
        return qRed(colour) == qGreen(colour) && qGreen(colour) == qBlue(colour);
    });
}

}  // namespace

// Binary outranks alpha and alpha outranks grey, so a grey picture with alpha reports 32.
int bitDepth(bool binary, bool alpha, bool grey) { return binary ? 1 : alpha ? 32 : grey ? 8 : 24; }

int readPictureBitDepth(const QImage& picture)
{
    if (picture.isNull())
        return 0;
    const QImage::Format format = picture.format();
    const bool binary = format == QImage::Format_Mono || format == QImage::Format_MonoLSB;
    const bool grey = picture.pixelFormat().colorModel() == QPixelFormat::Grayscale ||
                      (format == QImage::Format_Indexed8 && greyPalette(picture));
    return bitDepth(binary, picture.hasAlphaChannel(), grey);
}

int decodedPictureBitDepth(const QImage& picture, bool bitonal)
{
    if (picture.isNull())
        return 0;
    // allGray() looks at the pixels, so a colour picture whose pixels are all grey reports 8.
    return bitDepth(bitonal, picture.hasAlphaChannel(), picture.allGray());
}

QString bitDepthText(int bits)
{
    switch (bits) {
    case 1: return QStringLiteral("1 bit");
    case 8: return QStringLiteral("8 bits");
    case 24: return QStringLiteral("24 bits");
    case 32: return QStringLiteral("32 bits");
    default: return {};
    }
}

}  // namespace record_library
