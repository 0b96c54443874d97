#pragma once
// The box a picture is shown in: its long side a given length, the aspect kept, the short side
// rounded to the nearest pixel with a half going to the even neighbour (385 x 516 in a long side
// of 258 is 192 x 258). The record pages, the finger slots and the dialogs' previews size their
// pictures by it.

#include <QSize>

namespace window_support {

// The box of a picture of width x height; a height of 0 counts as a square.
QSize sizeWithLongSide(double width, double height, int longSide);

// The same for a picture's size; an empty picture gets an empty box.
QSize pictureBoxSize(const QSize& pictureSize, int longSide);

}  // namespace window_support
