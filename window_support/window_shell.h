#pragma once
// What the windows' shells share: menus and items made under the object names that tests and
// settings find them by, and a window centred on its screen and kept within it.
//
//   window_support::MenuBuilder menus(*this, menuBar());
//   QMenu* file = menus.menu("MenuFile", QStringLiteral("File"));
//   menus.item(file, "MenuExit", QStringLiteral("Exit"), [this] { close(); });

#include "window_support/frame_geometry.h"

#include <QAction>
#include <QMenu>
#include <QMargins>
#include <QMenuBar>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>
#include <utility>

class QComboBox;
class QShowEvent;
class QWidget;

namespace window_support {

class MenuBuilder {
public:
    // Items run their handlers in the owner's context; menus go into the bar (none for a popup).
    explicit MenuBuilder(QObject& owner, QMenuBar* bar = nullptr) : owner_(owner), bar_(bar) {}

    // A menu of the bar named `name`; its action in the bar is named `name` + "Action".
    QMenu* menu(const char* name, const QString& title);

    // An item named `name` whose trigger runs the handler.
    template <typename Handler>
    QAction* item(QMenu* menu, const char* name, const QString& text, Handler handler)
    {
        QAction* action = menu->addAction(text);
        action->setObjectName(QLatin1String(name));
        QObject::connect(action, &QAction::triggered, &owner_, std::move(handler));
        return action;
    }

private:
    QObject& owner_;
    QMenuBar* bar_;
};

// Moves a window's frame to the middle of its screen (the primary one while it has none): left =
// (screen width - frame width) / 2, top likewise. The frame is first kept within the screen's
// available area as keepOnScreen does, and stays so.
void centreOnScreen(QWidget& window);

// Lets a drop-down list be narrower than its longest item (about twelve characters at the least)
// where a small screen leaves no more room; where there is room it keeps its full width.
void allowNarrowerThanItems(QComboBox& list);

// Puts a window's frame within its screen's available area by frameWithinArea's rule, at the
// window's minimum size at the least. The title bar and borders count: while the window manager
// has not framed a shown window, it is placed as if framed like the program's other windows, and
// placed again once its own frame is known. Should the window manager then still put the window
// back where the program had it before (a busy one applying its framing late), it is placed again;
// once moved anywhere else, by the user or another program, it is left where it stands. A resize,
// whoever makes it, leaves the window where it stands.
void keepOnScreen(QWidget& window);

// The title bar and borders around a window's client area; until the window manager has framed it,
// those of another of the program's framed windows, as the window manager draws them alike (none
// where no window is framed).
QMargins expectedFrameMargins(const QWidget& window);

// Moves a window's frame (not its client area) to the point, and keeps it on the screen as
// keepOnScreen does.
void moveFrameOnScreen(QWidget& window, const QPoint& frameTopLeft);

// Places a window as its show event asks: shown from hidden, it is centred on its screen; restored
// from minimized (the window system's own show), it stays where the user left it, only kept on the
// screen. True for a showing from hidden, where a window also does what it does on each showing.
bool placeOnShowing(QWidget& window, const QShowEvent& event);

// Moves a dialog's frame to the middle of the frame of the window it belongs to (of its screen when
// that window is not shown), and keeps it on the screen as keepOnScreen does; once the window
// manager has framed the dialog, it is centred again with its own frame.
void centreOverParent(QWidget& dialog);

// Has `fit` run each time the window manager has framed the shown window, before the window is
// placed again there, with the room for the client area that the screen's available area leaves
// within the window's own frame: a window whose size follows from that room sizes itself again.
void refitWhenFramed(QWidget& window, std::function<void(const QSize& room)> fit);

// Each time the dialog shows, centres its frame over the frame of the window it belongs to (on the
// screen when that window is not shown), then keeps it on the screen: for the toolkit's dialogs,
// whose own centring any placement of ours would turn off.
void centreOverParentEachShowing(QWidget& dialog);

// Shows a window in front of the others and gives it the focus, restored where it was minimized:
// a window asked for must be seen.
void showInFront(QWidget& window);

}  // namespace window_support
