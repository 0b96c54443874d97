#include "window_support/update_check.h"

#include "window_support/user_prompts.h"

namespace window_support {

void checkForUpdates(UpdateProduct product, MessageBoxes& messages, QWidget* parent)
{
    (void)product;
    MessageRequest request;
    request.icon = QMessageBox::Critical;
    request.text = QStringLiteral("Error: unable to get latest version information from server.");
    request.parent = parent;
    messages.show(request);
}

}  // namespace window_support
