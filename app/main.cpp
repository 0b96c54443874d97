#include "app/app_links.h"
#include "main_window/main_nist_form.h"

#include <QApplication>

// Creates the windows, main window first, and runs until the main window closes: the other
// windows never keep the program alive on their own.
int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorstel"));
    QApplication::setQuitOnLastWindowClosed(false);

    const QStringList arguments = QApplication::arguments();
    app::AppLinks links;
    main_window::MainWindowServices services;
    services.links = &links;
    main_window::MainNISTForm mainWindow(arguments.size() > 1 ? arguments[1] : QString(), services);
    links.setMainWindow(&mainWindow);
    QObject::connect(&mainWindow, &main_window::MainNISTForm::closed, &app, &QApplication::quit);
    mainWindow.show();
    return QApplication::exec();
}
