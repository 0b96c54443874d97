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

#include <algorithm>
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

// Waits past the time a busy window manager takes to frame and place a window, and a little more;
// whether the window's frame is still at `frame` then.
inline ::testing::AssertionResult staysAt(const QWidget& window, const QRect& frame)
{
    QTest::qWait(1500);
    if (shownFrame(window) == frame)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "put at " << described(frame) << ", now at "
                                         << described(shownFrame(window));
}

// How far a corner of a frame is dragged along one axis, inwards by `step` where the frame is larger
// than `least` by that much, else outwards where the screen has `room` for it, else not at all.
inline int dragStep(int length, int least, int room, int step)
{
    return length - step >= least ? step : room >= step ? -step : 0;
}

// Resizes a shown and placed window the ways a user and the program do, one after the other, the
// first soon after it was placed and the others after the window manager's time to place it has
// passed: its bottom right corner dragged (in, or out where the window is at its least size), the
// program's own resize back to the size it showed with, and its top left corner dragged, onto the
// place the window had before the window manager framed it (`unframed`, its client area just after
// show()) where that is another. After each the window must stay as it was put. A window of fixed
// size is asked the first two and must keep its size and place.
inline ::testing::AssertionResult staysWhereResized(QWidget& window, const QRect& unframed)
{
    const QRect area = availableArea();
    const QSize shownSize = window.size();
    const QMargins margins = window.windowHandle()->frameMargins();
    const QSize least = window.minimumSizeHint().expandedTo(window.minimumSize()).grownBy(margins);
    const bool fixedSize = window.minimumSize() == window.maximumSize();
    const auto dragTo = [&](const QRect& frame) {
        window.setGeometry(frame.marginsRemoved(margins));
        return frame;
    };
    const struct {
        const char* way;
        std::function<QRect(const QRect& frame)> resize;  // resizes; the frame it asked for
    } ways[] = {
        {"bottom right corner dragged",
         [&](const QRect& frame) {
             const int step = std::min(frame.width(), frame.height()) / 4;
             const int across = dragStep(frame.width(), least.width(), area.right() - frame.right(), step);
             const int down = dragStep(frame.height(), least.height(), area.bottom() - frame.bottom(), step);
             return dragTo(frame.adjusted(0, 0, -across, -down));
         }},
        {"resized by the program to its size at showing",
         [&](const QRect& frame) {
             window.resize(shownSize);
             return QRect(frame.topLeft(), shownSize.grownBy(margins));
         }},
        {"top left corner dragged",
         [&](const QRect& frame) {
             // The client area then stands where it stood unframed.
             const QPoint onto = unframed.topLeft() - QPoint(margins.left(), margins.top());
             const QRect there = frame.adjusted(onto.x() - frame.left(), onto.y() - frame.top(), 0, 0);
             if (there.topLeft() != frame.topLeft() && there.width() >= least.width() &&
                 there.height() >= least.height() && area.contains(there))
                 return dragTo(there);
             const int across = dragStep(frame.width(), least.width(), frame.left() - area.left(), 24);
             const int down = dragStep(frame.height(), least.height(), frame.top() - area.top(), 16);
             return dragTo(frame.adjusted(across, down, 0, 0));
         }},
    };
    QTest::qWait(100);
    for (const auto& way : ways) {
        const QRect before = shownFrame(window);
        if (fixedSize && &way == &ways[2])
            break;
        const QRect asked = way.resize(before);
        if (!fixedSize && asked.size() == before.size())
            return ::testing::AssertionFailure() << way.way << ": no room to resize " << described(before);
        const QRect expected = fixedSize ? before : asked;
        if (!waitForFrameAt(window, expected))
            return ::testing::AssertionFailure() << way.way << " from " << described(before) << ": asked for "
                                                 << described(expected) << ", got "
                                                 << described(shownFrame(window));
        if (const ::testing::AssertionResult stayed = staysAt(window, expected); !stayed)
            return ::testing::AssertionFailure()
                   << way.way << " from " << described(before) << ": " << stayed.message();
    }
    return ::testing::AssertionSuccess();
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
