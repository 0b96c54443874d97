#pragma once
// Where a window's frame goes, as plain arithmetic of rectangles: what the placement of the windows
// (window_shell.h) and the message boxes (user_prompts.h) both build on.

#include <QPoint>
#include <QRect>
#include <QSize>

namespace window_support {

// Where a dialog of the given size goes to stand centred over the parent's frame; integer
// division truncating toward zero, no correction for the screen's edges.
QPoint centredPosition(const QRect& parentFrame, const QSize& dialogSize);

// Where a window's frame goes within a screen's available area (the screen less its panels): a
// frame larger than the area shrinks to it, though not below `minimumFrame`; then it moves onto
// the area. A frame that is still larger keeps its top-left corner on the area, so that the title
// bar and the menus stay within reach.
QRect frameWithinArea(const QRect& frame, const QSize& minimumFrame, const QRect& available);

}  // namespace window_support
