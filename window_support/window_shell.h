#pragma once
// What the windows' shells share: menus and items made under the object names that tests and
// settings find them by, and a window centred on its screen.
//
//   window_support::MenuBuilder menus(*this, menuBar());
//   QMenu* file = menus.menu("MenuFile", QStringLiteral("File"));
//   menus.item(file, "MenuExit", QStringLiteral("Exit"), [this] { close(); });

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QObject>
#include <QString>

#include <utility>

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

// Moves a window to the middle of its screen (the primary one while it has none): left =
// (screen width - window width) / 2, top likewise, the window's frame counted in its size.
void centreOnScreen(QWidget& window);

}  // namespace window_support
