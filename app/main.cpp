#include <QApplication>
#include <QLabel>

// Placeholder until the main window lands: the program starts and shows its name.
int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorstel"));
    QLabel label(QStringLiteral("Quorstel"));
    label.show();
    return QApplication::exec();
}
