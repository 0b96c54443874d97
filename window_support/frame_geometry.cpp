#include "window_support/frame_geometry.h"

#include <algorithm>

namespace window_support {

QPoint centredPosition(const QRect& parentFrame, const QSize& dialogSize)
{
    return {parentFrame.left() + (parentFrame.width() - dialogSize.width()) / 2,
            parentFrame.top() + (parentFrame.height() - dialogSize.height()) / 2};
}

QRect frameWithinArea(const QRect& frame, const QSize& minimumFrame, const QRect& available)
{
    const QSize size = frame.size().boundedTo(available.size()).expandedTo(minimumFrame);
    // Right and bottom edges first, then left and top, which win when the frame is still too large.
    const int left = std::max(available.left(), std::min(frame.left(), available.right() + 1 - size.width()));
    const int top = std::max(available.top(), std::min(frame.top(), available.bottom() + 1 - size.height()));
    return {QPoint(left, top), size};
}

}  // namespace window_support
