#include "window_support/window_shell.h"

#include "window_support/user_prompts.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QMargins>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace window_support {

QMenu* MenuBuilder::menu(const char* name, const QString& title)
{
    QMenu* menu = bar_->addMenu(title);
    menu->setObjectName(QLatin1String(name));
    menu->menuAction()->setObjectName(QLatin1String(name) + QStringLiteral("Action"));
    return menu;
}

namespace {

const QScreen* screenOf(const QWidget& window)
{
    return window.screen() ? window.screen() : QGuiApplication::primaryScreen();
}

// The title bar and borders around the client area; none until the window system has framed it.
QMargins frameMargins(const QWidget& window)
{
    const QRect frame = window.frameGeometry();
    const QRect client = window.geometry();
    return {client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
            frame.bottom() - client.bottom()};
}

// The smallest client size the window takes: a minimum set on it, else what its layout needs.
QSize smallestClientSize(const QWidget& window)
{
    const QSize set = window.minimumSize();
    const QSize hint = window.minimumSizeHint().expandedTo(QSize(0, 0));
    return {set.width() > 0 ? set.width() : hint.width(), set.height() > 0 ? set.height() : hint.height()};
}

void placeWithinScreen(QWidget& window, const QScreen& screen)
{
    const QMargins margins = frameMargins(window);
    const QRect frame = frameWithinArea(window.frameGeometry(), smallestClientSize(window).grownBy(margins),
                                        screen.availableGeometry());
    const QSize client = frame.size().shrunkBy(margins);
    if (client != window.size())
        window.resize(client);
    if (frame.topLeft() != window.frameGeometry().topLeft())
        window.move(frame.topLeft());
}

}  // namespace

void centreOnScreen(QWidget& window)
{
    const QScreen* screen = screenOf(window);
    if (!screen)
        return;
    placeWithinScreen(window, *screen);
    window.move(centredPosition(screen->geometry(), window.frameGeometry().size()));
    // Centred on the whole screen, a window may still cover a panel or stand past its edge.
    placeWithinScreen(window, *screen);
}

QRect frameWithinArea(const QRect& frame, const QSize& minimumFrame, const QRect& available)
{
    const QSize size = frame.size().boundedTo(available.size()).expandedTo(minimumFrame);
    // Right and bottom edges first, then left and top, which win when the frame is still too large.
    const int left = std::max(available.left(), std::min(frame.left(), available.right() + 1 - size.width()));
    const int top = std::max(available.top(), std::min(frame.top(), available.bottom() + 1 - size.height()));
    return {QPoint(left, top), size};
}

void allowNarrowerThanItems(QComboBox& list)
{
    // A minimum set on the list wins over the one its items ask for; its preferred width stays.
    list.setMinimumWidth(12 * list.fontMetrics().averageCharWidth());
}

void keepOnScreen(QWidget& window)
{
    if (const QScreen* screen = screenOf(window))
        placeWithinScreen(window, *screen);
}

}  // namespace window_support
