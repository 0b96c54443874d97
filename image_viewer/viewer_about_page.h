#pragma once
// The image viewer's About page and its developer page ("Menu", shown only with the developer
// setting): build and system facts, and the checks that exercise the codec library by hand.

#include "image_viewer/glimmerset_main_form.h"
#include "image_viewer/type8_converter.h"

#include <QMessageBox>
#include <QObject>
#include <QString>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace image_viewer {

class ViewerAboutPage : public QObject {
    Q_OBJECT
public:
    // `settingsLocationText`: the settings file as the page names it.
    ViewerAboutPage(GlimmersetMainForm& window, QString settingsLocationText);

    // Shows the page with its system lines written afresh.
    void AboutButtonClick();
    void fillSystemInfo();
    void AboutOkButtonClick();

    QLabel* GlimmersetAboutLabel = nullptr;
    QLabel* MarlivoxLogoImage = nullptr;
    QLabel* WSQiconImage = nullptr;
    QPlainTextEdit* AboutMemo = nullptr;
    QPlainTextEdit* SysInfoMemo = nullptr;
    QPushButton* AboutOkButton = nullptr;

private:
    GlimmersetMainForm& window_;
    QString settingsLocationText_;
};

class ViewerDeveloperPage : public QObject {
    Q_OBJECT
public:
    // `lastGrey` is the window's last decoded grey picture, shared with the Type-8 page.
    ViewerDeveloperPage(GlimmersetMainForm& window, GreyPicture& lastGrey);

    void TabSheetMenuShow();
    void WSQtoStreamButtonClick();
    void StreamToWSQButtonClick();
    void TestMemoryLeakOpenButtonClick();
    void TestMemoryLeakSaveButtonClick();

    QPushButton* WSQtoStreamButton = nullptr;
    QPushButton* StreamToWSQButton = nullptr;
    QPushButton* NISTType8Button = nullptr;
    QPushButton* ConverterButton = nullptr;
    QPushButton* AboutButton = nullptr;
    QPushButton* CopyButton = nullptr;
    QPushButton* PasteButton = nullptr;
    QPushButton* TestMemoryLeakOpenButton = nullptr;
    QPushButton* TestMemoryLeakSaveButton = nullptr;
    QLineEdit* TestMemoryLeakEdit = nullptr;

signals:
    void aboutRequested();

private:
    void plainMessage(const QString& caption, const QString& text, QMessageBox::Icon icon = QMessageBox::Information);

    GlimmersetMainForm& window_;
    GreyPicture& lastGrey_;
};

}  // namespace image_viewer
