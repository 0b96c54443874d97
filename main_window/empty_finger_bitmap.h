#pragma once

#include <QImage>

namespace main_window {

// The "Empty" placeholder of a finger slot: 100 x 100, green, with the word drawn with its top
// left corner at (x, y) in a font of the given point size.
QImage makeEmptyFingerBitmap(int pointSize, int x, int y);

// The mark of a slot whose record the end of the file cuts off: drawn as the Empty placeholder,
// in orange with the words "Cut off", so that it is not taken for a print or for a free finger.
QImage makeCutOffFingerBitmap(int pointSize, int x, int y);

}  // namespace main_window
