// The file and folder dialogs open centred over the window that asked for them, and within the
// screen wherever that window stands. CTest runs these again on X displays from 640 x 480 to
// 1920 x 1080 where a window manager frames the windows (see CMakeLists.txt).
#include "window_support/user_prompts.h"
#include "window_support/window_shell.h"

#include "support/screen_area.h"
#include "support/shown_picture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>

namespace {

using test_support::availableArea;
using test_support::described;
using test_support::shownFrame;
using test_support::staysAt;

// A window of about the main window's size where the screen has room, shown centred on it.
std::unique_ptr<QWidget> mainSizedWindow()
{
    auto window = std::make_unique<QWidget>();
    window->resize(QSize(792, 686).boundedTo(availableArea().size() - QSize(40, 80)));
    window->show();
    window_support::centreOnScreen(*window);
    return window;
}

// Whether `shown` is framed and stands centred over `window`, once the window manager lets it.
bool placedOver(QWidget& shown, const QWidget& window)
{
    return test_support::waitUntilFramed(shown) && QTest::qWaitFor([&] {
        return shownFrame(shown) == test_support::centredFrame(shownFrame(shown).size(), shownFrame(window));
    }, 5000);
}

TEST(FileDialogPlacement, CentredOverTheWindowThenWithinTheScreen)
{
    // Each shows its dialog over `parent` and gives whether something was chosen.
    struct Dialog {
        const char* what;
        std::function<bool(QWidget*)> run;
    };
    const Dialog dialogs[] = {
        {"Open", test_support::openFileChosen},
        {"Save", [](QWidget* parent) {
             window_support::FileDialogRequest request;
             request.caption = QStringLiteral("Save As");
             request.filters = QStringList{QStringLiteral("ANSI/NIST files (*.an2)")};
             request.fileName = QStringLiteral("untitled.an2");
             request.parent = parent;
             return window_support::QtFileDialogs().saveFile(request).has_value();
         }},
        {"folder", [](QWidget* parent) {
             window_support::FolderDialogRequest request;
             request.caption = QStringLiteral("Select a folder:");
             request.parent = parent;
             return window_support::QtFolderDialogs().chooseFolder(request).has_value();
         }},
    };
    const QRect area = availableArea();
    // The asking window, about the main window's size where the screen has room.
    const QSize windowSize = QSize(792, 686).boundedTo(area.size() - QSize(40, 80));
    struct Where {
        const char* what;
        bool window;  // false: the dialog has no window
        QPoint offset;  // from where the window opened, centred
    };
    const Where places[] = {
        {"centred window", true, {0, 0}},
        {"window dragged off the top left", true, {-area.width() / 2, -area.height() / 2}},
        {"window dragged to the bottom right", true, {area.width() / 3, area.height() / 3}},
        {"no window", false, {0, 0}},
    };
    for (const Dialog& dialog : dialogs) {
        for (const Where& where : places) {
            SCOPED_TRACE(std::string(dialog.what) + " dialog, " + where.what);
            std::unique_ptr<QWidget> window;
            if (where.window) {
                window = std::make_unique<QWidget>();
                window->resize(windowSize);
                window->show();
                window_support::centreOnScreen(*window);
                // Framed, and placed again with its frame, before it is dragged.
                ASSERT_TRUE(test_support::waitUntilFramed(*window));
                ASSERT_TRUE(test_support::waitUntilCentredOnScreen(*window))
                    << "window at " << described(shownFrame(*window));
                if (!where.offset.isNull()) {
                    const QRect before = shownFrame(*window);
                    window->move(window->pos() + where.offset);
                    ASSERT_TRUE(QTest::qWaitFor([&] { return shownFrame(*window) != before; }, 5000))
                        << "window at " << described(shownFrame(*window));
                }
            }
            bool checked = false;
            QTimer::singleShot(0, [&] {
                QWidget* shown = QApplication::activeModalWidget();
                ASSERT_NE(shown, nullptr);
                const auto over = [&] {
                    return window ? shownFrame(*window) : QGuiApplication::primaryScreen()->geometry();
                };
                // Under a window manager the dialog is placed again once it is framed.
                const bool placed = test_support::waitUntilFramed(*shown) && QTest::qWaitFor([&] {
                    return shownFrame(*shown) == test_support::centredFrame(shownFrame(*shown).size(), over());
                }, 5000);
                EXPECT_TRUE(placed) << "dialog " << described(shownFrame(*shown)) << ", window "
                                    << described(over()) << ", screen " << described(area);
                EXPECT_TRUE(area.contains(shownFrame(*shown))) << described(shownFrame(*shown));
                checked = true;
                static_cast<QDialog*>(shown)->reject();
            });
            EXPECT_FALSE(dialog.run(window.get()));
            EXPECT_TRUE(checked);
        }
    }
}

}  // namespace

namespace {

// A box as wide as the screen allows takes the screen less its own frame, whatever frame it was
// fitted for before the window manager framed it: one without a window gets a title bar of its
// own, one over a window is framed as that window's dialog.
TEST(BoxPlacement, AWideBoxTakesTheScreenLessItsOwnFrame)
{
    const QRect area = availableArea();
    for (const bool overWindow : {false, true}) {
        SCOPED_TRACE(overWindow ? "over a window" : "without a window");
        std::unique_ptr<QWidget> window;
        if (overWindow) {
            window = mainSizedWindow();
            ASSERT_TRUE(test_support::waitUntilFramed(*window));
            ASSERT_TRUE(test_support::waitUntilCentredOnScreen(*window)) << described(shownFrame(*window));
        }
        window_support::MessageRequest request;
        request.placement = window_support::MessageRequest::Placement::Centred;
        request.icon = QMessageBox::Information;
        request.text = QStringLiteral("Error: input directory\r\n/tmp/") + QString(400, u'W') +
                       QStringLiteral("\r\ndoes not exist");
        request.parent = window.get();
        const std::unique_ptr<QMessageBox> box = window_support::makeMessageBox(request);
        box->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(box.get()));
        ASSERT_TRUE(test_support::waitUntilFramed(*box));
        const auto over = [&] { return window ? shownFrame(*window) : QGuiApplication::primaryScreen()->geometry(); };
        EXPECT_TRUE(QTest::qWaitFor([&] {
            const QRect frame = shownFrame(*box);
            return frame.width() == area.width() && box->size() == box->minimumSize() &&
                   frame == test_support::centredFrame(frame.size(), over());
        }, 5000)) << "box " << described(shownFrame(*box)) << " (" << box->width() << " x " << box->height()
                   << " fitted to " << box->minimumWidth() << " x " << box->minimumHeight() << ") over "
                   << described(over()) << " on " << described(area);
        EXPECT_TRUE(area.contains(shownFrame(*box))) << described(shownFrame(*box));
        EXPECT_TRUE(test_support::saveShot(*box, QStringLiteral("wide-box-%1.png").arg(overWindow ? "over-window" : "alone")));
    }
}

}  // namespace

namespace {

// Moved in its first second, a window stays where it was put: the main window's kind and a box.
TEST(UserMove, AWindowMovedJustAfterFramingStaysWhereItWasPut)
{
    const QRect area = availableArea();
    // Each shows a window that the program centres on the screen.
    struct Kind {
        const char* what;
        std::function<std::unique_ptr<QWidget>()> show;
    };
    const Kind kinds[] = {
        {"window", [&] {
             auto window = std::make_unique<QWidget>();
             window->resize(QSize(600, 400).boundedTo(area.size() - QSize(40, 80)));
             window->show();
             window_support::centreOnScreen(*window);
             return window;
         }},
        {"box", [] {
             window_support::MessageRequest request;
             request.placement = window_support::MessageRequest::Placement::Centred;
             request.icon = QMessageBox::Information;
             request.text = QStringLiteral("A box the user moves");
             std::unique_ptr<QWidget> box = window_support::makeMessageBox(request);
             box->show();
             return box;
         }},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.what);
        const std::unique_ptr<QWidget> window = kind.show();
        ASSERT_TRUE(test_support::waitUntilFramed(*window));
        ASSERT_TRUE(test_support::waitUntilCentredOnScreen(*window)) << described(shownFrame(*window));
        // No hand moves a window sooner.
        QTest::qWait(100);
        const QRect moved = test_support::nearTopLeft(shownFrame(*window).size());
        ASSERT_TRUE(test_support::frameMovedTo(*window, moved)) << described(shownFrame(*window));
        EXPECT_TRUE(staysAt(*window, moved));
    }
}

// The toolkit's dialogs, placed over their window at each showing, stay where the user moves them.
TEST(UserMove, AFileDialogMovedJustAfterFramingStaysWhereItWasPut)
{
    const auto window = mainSizedWindow();
    ASSERT_TRUE(test_support::waitUntilFramed(*window));
    ASSERT_TRUE(test_support::waitUntilCentredOnScreen(*window)) << described(shownFrame(*window));
    bool checked = false;
    QTimer::singleShot(0, [&] {
        QWidget* shown = QApplication::activeModalWidget();
        ASSERT_NE(shown, nullptr);
        EXPECT_TRUE(placedOver(*shown, *window)) << described(shownFrame(*shown));
        QTest::qWait(100);
        const QRect moved = test_support::nearTopLeft(shownFrame(*shown).size());
        EXPECT_TRUE(test_support::frameMovedTo(*shown, moved)) << described(shownFrame(*shown));
        EXPECT_TRUE(staysAt(*shown, moved));
        checked = true;
        static_cast<QDialog*>(shown)->reject();
    });
    EXPECT_FALSE(test_support::openFileChosen(window.get()));
    EXPECT_TRUE(checked);
}

}  // namespace

namespace {

// A file dialog resized while shown stays where it stands: placed over its window at showing, then
// only where the window manager moves it back.
TEST(UserResize, AFileDialogResizedStaysWhereItWasPut)
{
    const auto window = mainSizedWindow();
    ASSERT_TRUE(test_support::waitUntilFramed(*window));
    ASSERT_TRUE(test_support::waitUntilCentredOnScreen(*window)) << described(shownFrame(*window));
    bool checked = false;
    QTimer::singleShot(0, [&] {
        QWidget* shown = QApplication::activeModalWidget();
        ASSERT_NE(shown, nullptr);
        // Shown, and most likely not framed yet.
        const QRect unframed = shown->geometry();
        EXPECT_TRUE(placedOver(*shown, *window)) << described(shownFrame(*shown));
        EXPECT_TRUE(test_support::staysWhereResized(*shown, unframed));
        checked = true;
        static_cast<QDialog*>(shown)->reject();
    });
    EXPECT_FALSE(test_support::openFileChosen(window.get()));
    EXPECT_TRUE(checked);
}

}  // namespace
