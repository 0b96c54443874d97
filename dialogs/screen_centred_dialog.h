#pragma once
// The editing dialogs stand centred on the screen and run their FormShow each time they show.

#include <QDialog>

namespace dialogs {

class ScreenCentredDialog : public QDialog {
public:
    using QDialog::QDialog;
    // What a dialog does each time it shows; it begins by centring itself.
    virtual void FormShow() = 0;

protected:
    void centreOnScreen();
    void showEvent(QShowEvent* event) override;
};

}  // namespace dialogs
