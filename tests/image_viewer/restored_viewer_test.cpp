// A viewer restored from minimized stands where the user left it, whichever way it comes back; only
// a showing from hidden centres it. CTest runs these again on X displays from 640 x 480 to
// 1920 x 1080 where a window manager frames the windows (see CMakeLists.txt).
#include "viewer_fixture.h"

#include "app/app_links.h"
#include "image_viewer/handed_over_names.h"

#include "support/screen_area.h"

#include <QApplication>
#include <QTest>

#include <functional>
#include <string>

namespace {

using test_support::availableArea;
using test_support::described;
using test_support::shownFrame;

class RestoredWindow : public ViewerTest {};

TEST_F(RestoredWindow, ViewerStaysWhereTheUserLeftIt)
{
    app::AppLinks links;
    links.setImageViewer(viewer.get());
    viewer->show();
    ASSERT_TRUE(test_support::waitUntilFramed(*viewer));
    ASSERT_TRUE(test_support::waitUntilCentredOnScreen(*viewer))
        << described(shownFrame(*viewer));

    // Made smaller and put near the top left corner, away from the centre where the screen has room.
    const QSize least = viewer->minimumSizeHint().grownBy(viewer->windowHandle()->frameMargins());
    const QRect target =
        test_support::nearTopLeft((availableArea().size() * 3 / 4).expandedTo(least).boundedTo(availableArea().size()));
    ASSERT_TRUE(test_support::frameMovedTo(*viewer, target)) << described(shownFrame(*viewer));

    QImage print(40, 30, QImage::Format_RGB32);
    print.fill(Qt::gray);
    const struct {
        const char* way;
        std::function<void()> restore;
    } ways[] = {
        {"a record's picture handed over",
         [&] { viewer->showHandedOverImage(print, QString(), image_viewer::HandedOverRecord{4, 7, QString()}); }},
        {"Tools > Image viewer", [&] { links.ShowImageViewer(); }},
        {"its icon", [&] { viewer->showNormal(); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.way);
        ASSERT_TRUE(test_support::minimizedAndRestored(*viewer, way.restore));
        EXPECT_TRUE(test_support::waitForFrameAt(*viewer, target))
            << described(shownFrame(*viewer)) << " where it was left at " << described(target);
    }

    // Closed and shown again, it opens centred.
    viewer->close();
    links.ShowImageViewer();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer.get()));
    EXPECT_TRUE(test_support::waitUntilCentredOnScreen(*viewer))
        << described(shownFrame(*viewer));
}

}  // namespace
