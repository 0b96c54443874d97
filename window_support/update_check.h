#pragma once
// The update check of both windows: one routine, told which product to ask about.
//
// Placeholder: the network check itself is not built yet. Until it is, the routine answers with
// the check's own failure message, so the menu items already go through the one place that the
// real check will fill in.

class QWidget;

namespace window_support {

class MessageBoxes;

enum class UpdateProduct {
    Quorstel,    // the main window
    Glimmerset,  // the image viewer window
};

void checkForUpdates(UpdateProduct product, MessageBoxes& messages, QWidget* parent);

}  // namespace window_support
