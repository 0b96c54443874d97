#pragma once
// Whether a shown window's frame lies within the available area of the primary screen, the one
// the placement tests run on.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QWidget>

namespace test_support {

inline QRect availableArea() { return QGuiApplication::primaryScreen()->availableGeometry(); }

// Smaller than the largest window's own size (the viewer's 960 x 720 and its frame): where the
// windows must shrink.
inline bool screenSmallerThanTheWindows()
{
    return availableArea().width() < 963 || availableArea().height() < 720;
}

inline ::testing::AssertionResult frameWithinScreen(const QWidget& window)
{
    const QRect frame = window.frameGeometry();
    const QRect area = availableArea();
    if (window.isVisible() && area.contains(frame))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << window.objectName().toStdString() << (window.isVisible() ? "" : " (hidden)") << " frame "
           << frame.width() << " x " << frame.height() << " at (" << frame.left() << ", " << frame.top()
           << ") on " << area.width() << " x " << area.height() << " at (" << area.left() << ", " << area.top()
           << ")";
}

}  // namespace test_support
