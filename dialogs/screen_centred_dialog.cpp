#include "dialogs/screen_centred_dialog.h"

#include "window_support/window_shell.h"

#include <QLayout>

namespace dialogs {

void ScreenCentredDialog::centreOnScreen() { window_support::centreOnScreen(*this); }

void ScreenCentredDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
    // What FormShow filled in may have made the dialog larger than where it was centred allows.
    if (layout())
        layout()->activate();
    window_support::keepOnScreen(*this);
}

}  // namespace dialogs
