#pragma once
// The editing dialogs stand centred on the screen and run their FormShow each time they show.

#include <QDialog>
#include <QSize>

namespace dialogs {

class ScreenCentredDialog : public QDialog {
public:
    using QDialog::QDialog;
    // What a dialog does each time it shows; it begins by centring itself.
    virtual void FormShow() = 0;

protected:
    void centreOnScreen();
    // From now on the dialog grows to the size its controls ask for, as far as the screen allows,
    // each time it shows and whenever its controls change (a list filled anew, controls shown):
    // its lists and edits then show their whole items where the screen has room.
    void growToContents() { growsToContents_ = true; }
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Grows the client area to the size hint; false when it was large enough.
    bool growToSizeHint();

    bool growsToContents_ = false;
    QSize placedSize_;  // the size the dialog was last placed with, or the user gave it
};

}  // namespace dialogs
