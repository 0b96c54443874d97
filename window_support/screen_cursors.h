#pragma once
// The screen cursors both windows install from the program's resources at creation, under the
// numbers they are known by: 1 the open hand, 2 the closed hand (dragging), 3 zoom in, 4 zoom out.

#include <QCursor>

namespace window_support {

enum ScreenCursor { kHandGrabber = 1, kHandGrabberFist = 2, kZoomIn = 3, kZoomOut = 4 };

// Loads the four cursors ("HAND_GRABBER", "HAND_GRABBER_FIST", "ZOOM_IN", "ZOOM_OUT") once; later
// calls do nothing. A cursor whose resource cannot be read is Qt's nearest shape.
void installScreenCursors();

// Cursor 1 to 4 (installing them first when needed); Qt's arrow for any other number.
const QCursor& screenCursor(int index);

// Whether cursor `index` came from its resource rather than from the fallback shape.
bool screenCursorFromResource(int index);

}  // namespace window_support
