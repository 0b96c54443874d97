#include "app/app_links.h"

#include "main_window/main_nist_form.h"

namespace app {

void AppLinks::ShowImageInViewer(const main_window::ViewerHandOver&) {}

void AppLinks::ShowInsertTextDialog(const main_window::TextFieldEditRequest&) {}

void AppLinks::ShowInsertRecordDialog() {}

void AppLinks::ShowBatchExtractor() {}

void AppLinks::ShowFingerprintHeaderDialog(const main_window::FingerprintHeaderRequest&) {}

}  // namespace app
