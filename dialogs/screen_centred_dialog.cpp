#include "dialogs/screen_centred_dialog.h"

#include "window_support/window_shell.h"

#include <QEvent>
#include <QLayout>
#include <QResizeEvent>
#include <QScreen>

namespace dialogs {

void ScreenCentredDialog::centreOnScreen() { window_support::centreOnScreen(*this); }

bool ScreenCentredDialog::growToSizeHint()
{
    // No larger than the screen's free area less the frame: a size taken back at once would race
    // with the window manager's answer to the first.
    QSize room = sizeHint();
    if (const QScreen* where = screen())
        room = room.boundedTo(where->availableGeometry().size().shrunkBy(window_support::expectedFrameMargins(*this)));
    const QSize wanted = size().expandedTo(room);
    if (wanted == size())
        return false;
    resize(wanted);
    return true;
}

void ScreenCentredDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
    // What FormShow filled in may have made the dialog larger than where it was centred allows.
    if (layout())
        layout()->activate();
    if (growsToContents_ && growToSizeHint())
        centreOnScreen();
    else
        window_support::keepOnScreen(*this);
    placedSize_ = size();
}

bool ScreenCentredDialog::event(QEvent* event)
{
    // The layout has handled the request before the dialog sees it: a minimum grown by controls
    // just shown has already enlarged the dialog, downwards and to the right.
    const bool handled = QDialog::event(event);
    if (event->type() == QEvent::LayoutRequest && isVisible()) {
        if (growsToContents_)
            growToSizeHint();
        if (size() != placedSize_) {
            window_support::keepOnScreen(*this);
            placedSize_ = size();
        }
    }
    return handled;
}

void ScreenCentredDialog::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // A size from the window system (the user's dragging included) is not moved back.
    if (event->spontaneous())
        placedSize_ = size();
}

}  // namespace dialogs
