#pragma once
// The links of the main window to the other windows of the program. Each method hands its work to
// the window that does it; a window not built yet leaves its method doing nothing.

#include "main_window/window_links.h"

#include <QString>

namespace main_window {
class MainAboutPage;
class MainNISTForm;
}
namespace image_viewer {
class GlimmersetMainForm;
}
namespace dialogs {
class EditingDialogs;
class NISTbatchExtractorForm;
}

namespace app {

// The file named on the command line (empty when none is), made absolute where it enters: the
// windows' dialogs and saves start from its folder, not from the working folder or the program's.
QString commandLineFile(int argc, const char* const* argv);

class AppLinks : public main_window::WindowLinks {
public:
    // The main window is set once it exists; the links are made first because it takes them. Its
    // About page is made here, with the window.
    void setMainWindow(main_window::MainNISTForm* mainWindow);
    void setImageViewer(image_viewer::GlimmersetMainForm* viewer) { viewer_ = viewer; }
    // The editing dialogs are made after the main window, which they edit through.
    void setEditingDialogs(dialogs::EditingDialogs* editingDialogs) { editingDialogs_ = editingDialogs; }
    void setBatchExtractor(dialogs::NISTbatchExtractorForm* batchExtractor) { batchExtractor_ = batchExtractor; }

    void ShowImageInViewer(const main_window::ViewerHandOver& handOver) override;
    void ShowImageViewer() override;
    void ShowInsertTextDialog(const main_window::TextFieldEditRequest& request) override;
    void ShowInsertRecordDialog() override;
    void ShowBatchExtractor() override;
    void ShowFingerprintHeaderDialog(const main_window::FingerprintHeaderRequest& request) override;
    void CheckForUpdates() override;
    void ShowAboutPage() override;

    main_window::MainAboutPage* aboutPage() const { return aboutPage_; }

private:
    main_window::MainNISTForm* mainWindow_ = nullptr;
    main_window::MainAboutPage* aboutPage_ = nullptr;
    image_viewer::GlimmersetMainForm* viewer_ = nullptr;
    dialogs::EditingDialogs* editingDialogs_ = nullptr;
    dialogs::NISTbatchExtractorForm* batchExtractor_ = nullptr;
};

}  // namespace app
