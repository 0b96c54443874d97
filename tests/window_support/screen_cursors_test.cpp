#include "window_support/screen_cursors.h"

#include <gtest/gtest.h>

#include <QPixmap>

namespace {

// Each of the four cursors is the registered picture with its own hot spot, not a fallback shape.
TEST(ScreenCursors, FourCursorsFromTheResources)
{
    window_support::installScreenCursors();
    const struct {
        int index;
        QPoint hot_spot;
    } cases[] = {{window_support::kHandGrabber, {16, 16}},
                 {window_support::kHandGrabberFist, {16, 16}},
                 {window_support::kZoomIn, {14, 14}},
                 {window_support::kZoomOut, {14, 14}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_TRUE(window_support::screenCursorFromResource(c.index));
        const QCursor& cursor = window_support::screenCursor(c.index);
        EXPECT_EQ(cursor.shape(), Qt::BitmapCursor);
        EXPECT_FALSE(cursor.pixmap().isNull());
        EXPECT_EQ(cursor.hotSpot(), c.hot_spot);
    }
    EXPECT_EQ(window_support::screenCursor(0).shape(), Qt::ArrowCursor);
    EXPECT_EQ(window_support::screenCursor(5).shape(), Qt::ArrowCursor);
    EXPECT_FALSE(window_support::screenCursorFromResource(5));
}

}  // namespace
