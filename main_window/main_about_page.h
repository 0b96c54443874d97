#pragma once
// The main window's About page (Help > "&About"): the title with the program's version, the fixed
// lines on the standard the program serves, and the build and system lines, written afresh each
// time the page is shown. Hidden at start and by its "Ok" button.

#include <QObject>
#include <QString>
#include <QStringList>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace main_window {

class MainNISTForm;

// The product caption + " v." + the program's version.
QString quorstelAboutCaption();

// The lines of `AboutMemo`, written once when the window is made.
QStringList quorstelAboutMemoLines();

// The lines of `SysInfoMemo`: the build, the two settings files ("Tessarine.ini" and
// "Quorstel.ini"; empty paths when the settings folder could not be made), the available memory
// and the system.
QStringList quorstelSystemInfoLines(const QString& libraryIniPath, const QString& windowIniPath);

// The page's controls on the window's "TabSheetNISTAbout"; owned by the window.
class MainAboutPage : public QObject {
    Q_OBJECT
public:
    explicit MainAboutPage(MainNISTForm& window);

    // Shows the page, with its caption and system lines written afresh.
    void MenuAboutNISTClick();
    void NISTAboutOkButtonClick();

    QLabel* QuorstelAboutLabel = nullptr;
    QLabel* MarlivoxLogoImage = nullptr;
    QPushButton* NISTAboutOkButton = nullptr;
    QPlainTextEdit* AboutMemo = nullptr;
    QPlainTextEdit* SysInfoMemo = nullptr;

private:
    MainNISTForm& window_;
};

}  // namespace main_window
