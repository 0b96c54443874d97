#include "dialogs/screen_centred_dialog.h"

#include "window_support/window_shell.h"

namespace dialogs {

void ScreenCentredDialog::centreOnScreen() { window_support::centreOnScreen(*this); }

void ScreenCentredDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

}  // namespace dialogs
