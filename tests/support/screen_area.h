#pragma once
// Whether a shown window's frame lies within the available area of the primary screen, the one
// the placement tests run on. On an X display the tests run under a window manager
// (tests/with_window_manager.sh): there the frame counts once the window manager has drawn it.

#include "window_support/user_prompts.h"
#include "window_support/window_shell.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QTest>
#include <QWindow>
#include <QRect>
#include <QScreen>
#include <QWidget>

#include <functional>
#include <string>

namespace test_support {

inline QRect availableArea() { return QGuiApplication::primaryScreen()->availableGeometry(); }

// Smaller than the largest window's own size (the viewer's 960 x 720 and its frame): where the
// windows must shrink.
inline bool screenSmallerThanTheWindows()
{
    return availableArea().width() < 963 || availableArea().height() < 720;
}

inline bool underWindowManager() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

// The frame as the window system has it (a widget's own figure may lag behind).
inline QRect shownFrame(const QWidget& window)
{
    const QWindow* handle = window.windowHandle();
    return handle ? handle->frameGeometry() : window.frameGeometry();
}

// Under a window manager: whether it has framed the window, waiting for it a while.
inline bool waitUntilFramed(const QWidget& window)
{
    if (!underWindowManager())
        return true;
    return QTest::qWaitFor(
        [&window] { return window.windowHandle() && !window.windowHandle()->frameMargins().isNull(); }, 5000);
}

// "W x H at (X, Y)", for failure messages.
inline std::string described(const QRect& rect)
{
    return std::to_string(rect.width()) + " x " + std::to_string(rect.height()) + " at (" +
           std::to_string(rect.left()) + ", " + std::to_string(rect.top()) + ")";
}

// Where the rule puts a frame of `size` centred over `over` (a window's frame, or the screen):
// there, moved onto the screen's available area.
inline QRect centredFrame(const QSize& size, const QRect& over)
{
    return window_support::frameWithinArea(QRect(window_support::centredPosition(over, size), size), size,
                                           availableArea());
}

inline QRect centredOnScreen(const QSize& size)
{
    return centredFrame(size, QGuiApplication::primaryScreen()->geometry());
}

// Waits until the window system has the window's frame at `frame`.
inline bool waitForFrameAt(const QWidget& window, const QRect& frame)
{
    return QTest::qWaitFor([&] { return shownFrame(window) == frame; }, 5000);
}

// A frame of `size` near the available area's top left corner, away from the centre where the
// screen has room: where a user may leave a window.
inline QRect nearTopLeft(const QSize& size)
{
    return window_support::frameWithinArea(QRect(availableArea().topLeft() + QPoint(8, 8), size), QSize(),
                                           availableArea());
}

// Puts a shown window's frame at `frame`, as the user would by moving and sizing it; true once the
// window system has it there.
inline bool frameMovedTo(QWidget& window, const QRect& frame)
{
    window.setGeometry(frame.marginsRemoved(window.windowHandle()->frameMargins()));
    return waitForFrameAt(window, frame);
}

// Runs the program's Open dialog over `parent` (none: over the screen); whether a file was chosen.
inline bool openFileChosen(QWidget* parent)
{
    window_support::FileDialogRequest request;
    request.caption = QStringLiteral("Open");
    request.filters = QStringList{QStringLiteral("ANSI/NIST files (*.an2)")};
    request.parent = parent;
    return window_support::QtFileDialogs().openFile(request).has_value();
}

// Waits until the window system has the window's frame centred on the screen, by the rule.
inline bool waitUntilCentredOnScreen(const QWidget& window)
{
    return QTest::qWaitFor([&] { return shownFrame(window) == centredOnScreen(shownFrame(window).size()); }, 5000);
}

// Minimizes a shown window; under a window manager, waits until it has taken the window off the
// screen.
inline bool minimizeAndWait(QWidget& window)
{
    window.showMinimized();
    return QTest::qWaitFor([&window] {
        return window.isMinimized() && (!underWindowManager() || !window.windowHandle()->isExposed());
    }, 5000);
}

// Waits until a window is restored from minimized; under a window manager, until it is back on
// the screen.
inline bool waitUntilRestored(const QWidget& window)
{
    return QTest::qWaitFor([&window] {
        return window.isVisible() && !window.isMinimized() &&
               (!underWindowManager() || window.windowHandle()->isExposed());
    }, 5000);
}

// Minimizes a shown window and has `restore` bring it back, waiting for each.
inline ::testing::AssertionResult minimizedAndRestored(QWidget& window, const std::function<void()>& restore)
{
    if (!minimizeAndWait(window))
        return ::testing::AssertionFailure() << "never minimized";
    restore();
    if (!waitUntilRestored(window))
        return ::testing::AssertionFailure() << "never restored";
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult frameWithinScreen(const QWidget& window)
{
    const QRect area = availableArea();
    if (!waitUntilFramed(window))
        return ::testing::AssertionFailure() << window.objectName().toStdString() << " never framed";
    // Placed again once framed: give a busy window system the time to move it.
    const bool within = underWindowManager() ? QTest::qWaitFor([&] { return area.contains(shownFrame(window)); }, 5000)
                                             : area.contains(shownFrame(window));
    const QRect frame = shownFrame(window);
    if (window.isVisible() && within)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << window.objectName().toStdString() << (window.isVisible() ? "" : " (hidden)") << " frame "
           << frame.width() << " x " << frame.height() << " at (" << frame.left() << ", " << frame.top()
           << ") on " << area.width() << " x " << area.height() << " at (" << area.left() << ", " << area.top()
           << ")";
}

// Whether a widget inside a window shows whole on the screen (a button, a status line).
inline ::testing::AssertionResult shownOnScreen(const QWidget& widget)
{
    const QRect shown(widget.mapToGlobal(QPoint(0, 0)), widget.size());
    if (widget.isVisible() && availableArea().contains(shown) && widget.window()->rect().contains(
                                                                        QRect(widget.mapTo(widget.window(), QPoint(0, 0)), widget.size())))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << widget.objectName().toStdString() << (widget.isVisible() ? "" : " (hidden)")
                                         << " at " << shown.width() << " x " << shown.height() << " at ("
                                         << shown.left() << ", " << shown.top() << ")";
}

}  // namespace test_support
