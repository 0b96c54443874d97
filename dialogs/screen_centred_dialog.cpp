#include "dialogs/screen_centred_dialog.h"

#include <QScreen>

namespace dialogs {

void ScreenCentredDialog::centreOnScreen()
{
    if (const QScreen* current = screen()) {
        const QRect area = current->availableGeometry();
        move(area.left() + (area.width() - width()) / 2, area.top() + (area.height() - height()) / 2);
    }
}

void ScreenCentredDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

}  // namespace dialogs
