// Windows open within the screen: a size larger than the screen shrinks, a position off it moves
// onto it. ctest runs the SmallScreen tests again on a 640 x 480 screen, and on X displays of
// 640 x 480 and 800 x 600 where a window manager frames the windows (see CMakeLists.txt).
#include "window_fixture.h"

#include "image_viewer/glimmerset_main_form.h"
#include "image_viewer/viewer_tools.h"
#include "main_window/main_about_page.h"
#include "window_support/user_prompts.h"
#include "support/screen_area.h"
#include "window_support/window_shell.h"

#include <QApplication>
#include <QFileDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>

// Readable failure messages.
inline void PrintTo(const QRect& rect, std::ostream* out)
{
    *out << rect.width() << " x " << rect.height() << " at (" << rect.left() << ", " << rect.top() << ")";
}

namespace {

using test_support::availableArea;
using test_support::frameWithinScreen;
using test_support::shownOnScreen;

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
    // The information line under the picture.
    EXPECT_TRUE(shownOnScreen(*viewer.findChild<QWidget*>(QStringLiteral("BottomStatusBar"))));
}

// A ten-print file brings the fingerprint pages, whose pictures scroll rather than holding the
// window taller than the screen; every page shown keeps the window within it.
TEST_F(SmallScreen, MainWindowFitsWithEveryPageAtItsLeast)
{
    for (const char* file : {"type-4-slaps.an2", "type-3.an2", "type-9-14-std.an2", "type-10-branded-tattoo-mark.an2"}) {
        SCOPED_TRACE(file);
        auto window = makeWindow();
        window->show();
        QApplication::processEvents();
        // Opened once the window shows, as a file named on the command line is.
        ASSERT_TRUE(window->FileOpen1Accept(testFile(file)));
        QTabWidget* pages = window->pageControl();
        for (int index = 0; index < pages->count(); ++index) {
            if (!pages->isTabVisible(index))
                continue;
            SCOPED_TRACE(pages->tabText(index).toStdString());
            pages->setCurrentIndex(index);
            QApplication::processEvents();
            EXPECT_TRUE(frameWithinScreen(*window));
            const QSize room = availableArea().size().shrunkBy(window->windowHandle()->frameMargins());
            const QSize least = window->minimumSize().expandedTo(window->minimumSizeHint());
            EXPECT_TRUE(least.width() <= room.width() && least.height() <= room.height())
                << "least size " << least.width() << " x " << least.height();
        }
    }
}

// Help > About shows the page within the window as it stands, its Ok button on the screen.
TEST_F(SmallScreen, AboutPageKeepsTheWindowWithinTheScreen)
{
    auto window = makeWindow();
    auto* about = new main_window::MainAboutPage(*window);  // owned by the window
    window->show();
    QApplication::processEvents();
    ASSERT_TRUE(frameWithinScreen(*window));
    about->MenuAboutNISTClick();
    QApplication::processEvents();
    EXPECT_TRUE(frameWithinScreen(*window));
    EXPECT_TRUE(shownOnScreen(*about->NISTAboutOkButton));
}

// The boxes stand within the screen with their title bars, wherever the window they belong to
// stands and however long their text.
TEST_F(SmallScreen, BoxesOpenWithinTheScreen)
{
    auto window = makeWindow();
    window->show();
    QApplication::processEvents();
    ASSERT_TRUE(frameWithinScreen(*window));
    QStringList manyLines;
    for (int line = 1; line <= 80; ++line)
        manyLines.append(QStringLiteral("Line %1 of a long text").arg(line));
    struct Case {
        const char* what;
        window_support::MessageRequest::Placement placement;
        QString text;
    };
    const Case cases[] = {
        {"a short text", window_support::MessageRequest::Placement::Application, QStringLiteral("Saved.")},
        {"centred", window_support::MessageRequest::Placement::Centred, QStringLiteral("Newer version 6. is available")},
        {"a long text", window_support::MessageRequest::Placement::Application, manyLines.join(QStringLiteral("\r\n"))},
        {"a long text, centred", window_support::MessageRequest::Placement::Centred, manyLines.join(QStringLiteral("\r\n"))},
    };
    // Where the window opened, then dragged off the top left of the screen.
    for (const QPoint offset : {QPoint(0, 0), QPoint(-300, -200)}) {
        window->move(window->pos() + offset);
        QApplication::processEvents();
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (offset.isNull() ? "" : ", window off the top left"));
            window_support::MessageRequest request;
            request.placement = c.placement;
            request.text = c.text;
            request.parent = window.get();
            const std::unique_ptr<QMessageBox> box = window_support::makeMessageBox(request);
            box->show();
            QApplication::processEvents();
            EXPECT_TRUE(frameWithinScreen(*box));
            box->hide();
        }
    }
}

TEST_F(SmallScreen, FileDialogOpensWithinTheScreen)
{
    auto window = makeWindow();
    window->show();
    QApplication::processEvents();
    ASSERT_TRUE(frameWithinScreen(*window));
    window->move(window->pos() - QPoint(300, 200));  // dragged off the top left
    QApplication::processEvents();
    bool checked = false;
    QTimer::singleShot(0, window.get(), [&checked] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(frameWithinScreen(*dialog));
        checked = true;
        dialog->reject();
    });
    window_support::FileDialogRequest request;
    request.caption = QStringLiteral("Open");
    request.filters = QStringList{QStringLiteral("ANSI/NIST files (*.an2)")};
    request.parent = window.get();
    EXPECT_FALSE(window_support::QtFileDialogs().openFile(request).has_value());
    EXPECT_TRUE(checked);
}

TEST_F(MainWindowTest, PositionRememberedOffTheScreenComesBackOntoIt)
{
    auto window = makeWindow();
    image_viewer::GlimmersetMainForm viewer;
    new image_viewer::ViewerTools(viewer);
    for (QWidget* shown : {static_cast<QWidget*>(window.get()), static_cast<QWidget*>(&viewer)}) {
        shown->show();
        QApplication::processEvents();
        ASSERT_TRUE(frameWithinScreen(*shown));
        // Where it stood on a screen twice as large, at the size it had there.
        shown->resize(900, 700);
        shown->move(availableArea().bottomRight() + QPoint(200, 150));
        QApplication::processEvents();
        ASSERT_TRUE(QTest::qWaitFor([shown] { return !availableArea().intersects(test_support::shownFrame(*shown)); }));
        window_support::keepOnScreen(*shown);
        QApplication::processEvents();
        EXPECT_TRUE(frameWithinScreen(*shown));
    }
}

}  // namespace
