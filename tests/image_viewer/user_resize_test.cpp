// A viewer resized while shown stays where it stands, however long after its showing. CTest runs
// this again on X displays from 640 x 480 to 1920 x 1080 where a window manager frames the windows
// (see CMakeLists.txt).
#include "viewer_fixture.h"

#include "support/screen_area.h"

#include <QTest>

namespace {

using test_support::described;
using test_support::shownFrame;

class UserResize : public ViewerTest {};

TEST_F(UserResize, ViewerStaysWhereItWasResized)
{
    // The main window shows first: the viewer is then placed with the frame it will get.
    QWidget mainWindow;
    mainWindow.resize(300, 200);
    mainWindow.show();
    ASSERT_TRUE(test_support::waitUntilFramed(mainWindow));

    viewer->show();
    const QRect unframed = viewer->geometry();
    ASSERT_TRUE(test_support::waitUntilFramed(*viewer));
    ASSERT_TRUE(test_support::waitUntilCentredOnScreen(*viewer)) << described(shownFrame(*viewer));
    EXPECT_TRUE(test_support::staysWhereResized(*viewer, unframed));
}

}  // namespace
