#pragma once
// The depth a picture is named by, one rule wherever a depth is shown: 1 bit for binary data,
// 8 bits for grey, 24 for colour without alpha, 32 with alpha.

#include <QImage>
#include <QString>

namespace record_library {

// The rule: 1 for binary data, else 32 with alpha, 8 for grey, 24 for colour.
int bitDepth(bool binary, bool alpha, bool grey);

// By the format a picture reader gave, which follows the file's own kind: a 1-bit file is read into
// 1-bit pixels, a grey one (or a palette of greys) into grey ones, and colour without alpha into
// 32-bit pixels all the same. 0 for a null picture.
int readPictureBitDepth(const QImage& picture);

// By the pixels of a picture the program decoded into 24-bit RGB, which keeps no kind of its own:
// 1 when the data were bitonal, 8 when every pixel is grey, else 24. 0 for a null picture.
int decodedPictureBitDepth(const QImage& picture, bool bitonal);

// "1 bit", "8 bits", "24 bits", "32 bits"; empty for any other number.
QString bitDepthText(int bits);

}  // namespace record_library
