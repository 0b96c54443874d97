/*
 * Forwards each request of the main window to the window that handles it. It reaches those windows
 * through pointers that are set one by one after the windows are made. Each method checks its own
 * pointer and returns without effect while it is null, so a request made before its window is set
 * is dropped.
 */
#include "app/app_links.h"

#include "dialogs/editing_dialogs.h"
#include "image_viewer/glimmerset_main_form.h"
#include "image_viewer/status_lines.h"
#include "dialogs/nist_batch_extractor_form.h"
#include "main_window/file_names.h"
#include "main_window/main_about_page.h"
#include "main_window/main_nist_form.h"
#include "window_support/update_check.h"
#include "record_library/model/native_file_names.h"
#include "window_support/window_shell.h"

#include <QAction>

namespace app {

QString commandLineFile(int argc, const char* const* argv)
{
    return main_window::absoluteFileName(record_library::commandLineFileName(argc, argv));
}

void AppLinks::setMainWindow(main_window::MainNISTForm* mainWindow)
{
    mainWindow_ = mainWindow;
    // A null window also clears the page, which leaves ShowAboutPage with nothing to do.
    aboutPage_ = mainWindow ? new main_window::MainAboutPage(*mainWindow) : nullptr;  // owned by the window
}

void AppLinks::ShowImageInViewer(const main_window::ViewerHandOver& handOver)
{
    // The info line and the record are both taken from the same hand-over; with no viewer the
    // picture is dropped.
    if (viewer_)
        viewer_->showHandedOverImage(handOver.bitmap, image_viewer::handOverInfoLine(handOver),
                                     image_viewer::handedOverRecord(handOver));
}

void AppLinks::ShowImageViewer()
{
    if (!viewer_)
        return;
    window_support::showInFront(*viewer_);
}

void AppLinks::ShowInsertTextDialog(const main_window::TextFieldEditRequest& request)
{
    if (editingDialogs_)
        editingDialogs_->ShowInsertTextDialog(request);
}

void AppLinks::ShowInsertRecordDialog()
{
    if (editingDialogs_)
        editingDialogs_->ShowInsertRecordDialog();
}

// Modeless: while no run is in progress both windows can be used.
void AppLinks::ShowBatchExtractor()
{
    if (!batchExtractor_)
        return;
    window_support::showInFront(*batchExtractor_);
}

void AppLinks::ShowFingerprintHeaderDialog(const main_window::FingerprintHeaderRequest& request)
{
    if (editingDialogs_)
        editingDialogs_->ShowFingerprintHeaderDialog(request);
}

void AppLinks::CheckForUpdates()
{
    // The menu action is found by its object name among the window's children; findChild gives
    // null when none has that name.
    if (mainWindow_)
        window_support::checkForUpdates(window_support::UpdateProduct::Quorstel, mainWindow_,
                                        mainWindow_->findChild<QAction*>(QStringLiteral("MenuCheckForNISTUpdates")),
                                        mainWindow_->messages());
}

void AppLinks::ShowAboutPage()
{
    if (aboutPage_)
        aboutPage_->MenuAboutNISTClick();
}

}  // namespace app
