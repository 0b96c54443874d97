#include "window_support/window_shell.h"

#include "window_support/user_prompts.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace window_support {

QMenu* MenuBuilder::menu(const char* name, const QString& title)
{
    QMenu* menu = bar_->addMenu(title);
    menu->setObjectName(QLatin1String(name));
    menu->menuAction()->setObjectName(QLatin1String(name) + QStringLiteral("Action"));
    return menu;
}

void centreOnScreen(QWidget& window)
{
    const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    window.move(centredPosition(screen->geometry(), window.frameGeometry().size()));
}

}  // namespace window_support
