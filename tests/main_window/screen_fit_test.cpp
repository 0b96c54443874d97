// Windows open within the screen: a size larger than the screen shrinks, a position off it moves
// onto it. ctest runs the SmallScreen tests again on a 640 x 480 screen (see CMakeLists.txt).
#include "window_fixture.h"

#include "image_viewer/glimmerset_main_form.h"
#include "image_viewer/viewer_tools.h"
#include "support/screen_area.h"
#include "window_support/window_shell.h"

#include <QApplication>

// Readable failure messages.
inline void PrintTo(const QRect& rect, std::ostream* out)
{
    *out << rect.width() << " x " << rect.height() << " at (" << rect.left() << ", " << rect.top() << ")";
}

namespace {

using test_support::availableArea;
using test_support::frameWithinScreen;

TEST(FrameWithinArea, ShrinksToTheAreaAndMovesOntoIt)
{
    const QRect screen(0, 0, 640, 480);
    const QRect besidePanel(0, 30, 640, 450);  // a panel along the top
    struct Case { const char* what; QRect frame; QSize minimum; QRect area; QRect placed; };
    const Case cases[] = {
        {"fits: left alone", {10, 20, 300, 200}, {100, 100}, screen, {10, 20, 300, 200}},
        {"centred, too large", {-76, -103, 792, 686}, {200, 150}, screen, {0, 0, 640, 480}},
        {"too wide only", {-161, 0, 963, 400}, {200, 150}, screen, {0, 0, 640, 400}},
        {"under a panel", {100, 0, 300, 200}, {100, 100}, besidePanel, {100, 30, 300, 200}},
        {"too tall beside a panel", {0, -20, 300, 700}, {100, 100}, besidePanel, {0, 30, 300, 450}},
        {"past the right and bottom", {500, 400, 300, 200}, {100, 100}, screen, {340, 280, 300, 200}},
        {"remembered from a larger screen", {1700, 1000, 792, 686}, {200, 150}, screen, {0, 0, 640, 480}},
        {"remembered left of and above it", {-900, -700, 300, 200}, {100, 100}, screen, {0, 0, 300, 200}},
        {"on a screen to the right", {2000, 100, 300, 200}, {100, 100}, {1920, 0, 640, 480}, {2000, 100, 300, 200}},
        {"past that screen's left edge", {1800, 100, 300, 200}, {100, 100}, {1920, 0, 640, 480}, {1920, 100, 300, 200}},
        // Not below the minimum: what is left over goes past the right and bottom, the title bar stays.
        {"minimum larger than the area", {-50, -50, 900, 700}, {700, 500}, screen, {0, 0, 700, 500}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(window_support::frameWithinArea(c.frame, c.minimum, c.area), c.placed) << c.what;
}

class SmallScreen : public MainWindowTest {
public:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        // Meant for a screen smaller than the windows' own sizes; ctest gives it 640 x 480.
        if (!test_support::screenSmallerThanTheWindows())
            GTEST_SKIP() << "the screen holds the windows at their own sizes";
    }
};

TEST_F(SmallScreen, MainWindowAndViewerOpenWithinTheScreen)
{
    auto window = makeWindow();
    window->show();
    QApplication::processEvents();
    EXPECT_TRUE(frameWithinScreen(*window));
    EXPECT_GE(window->width(), window->minimumSizeHint().width());
    EXPECT_GE(window->height(), window->minimumSizeHint().height());

    image_viewer::GlimmersetMainForm viewer;
    new image_viewer::ViewerTools(viewer);  // its tool pages, as the program adds them
    viewer.show();
    QApplication::processEvents();
    EXPECT_TRUE(frameWithinScreen(viewer));
}

TEST_F(MainWindowTest, PositionRememberedOffTheScreenComesBackOntoIt)
{
    auto window = makeWindow();
    image_viewer::GlimmersetMainForm viewer;
    new image_viewer::ViewerTools(viewer);
    for (QWidget* shown : {static_cast<QWidget*>(window.get()), static_cast<QWidget*>(&viewer)}) {
        shown->show();
        QApplication::processEvents();
        // Where it stood on a screen twice as large, at the size it had there.
        shown->resize(900, 700);
        shown->move(availableArea().bottomRight() + QPoint(200, 150));
        QApplication::processEvents();
        ASSERT_FALSE(availableArea().intersects(shown->frameGeometry()));
        window_support::keepOnScreen(*shown);
        QApplication::processEvents();
        EXPECT_TRUE(frameWithinScreen(*shown));
    }
}

}  // namespace
