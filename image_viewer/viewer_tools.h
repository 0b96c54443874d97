#pragma once
// The image viewer's tools pages put into the window: the converter, the Type-8 page, the About
// page and the developer page, with the settings that the window keeps in "Glimmerset.ini".
// Created once, right after the window; the window owns it.

#include "image_viewer/batch_converter_page.h"
#include "image_viewer/type8_converter_page.h"
#include "image_viewer/viewer_about_page.h"
#include "image_viewer/viewer_settings.h"

#include <QObject>

#include <memory>

namespace window_support {
class FolderDialogs;
}

namespace image_viewer {

struct ViewerToolsServices {
    window_support::FolderDialogs* folders = nullptr;  // null: Qt's own
    ViewerSettingsLocation location = prepareViewerSettingsLocation();
};

class ViewerTools : public QObject {
    Q_OBJECT
public:
    explicit ViewerTools(GlimmersetMainForm& window, ViewerToolsServices services = {});
    ~ViewerTools() override;

    BatchConverterPage& converter() { return *converter_; }
    Type8ConverterPage& type8() { return *type8_; }
    ViewerAboutPage& about() { return *about_; }
    ViewerDeveloperPage& developer() { return *developer_; }
    const ViewerSettingsLocation& settingsLocation() const { return location_; }
    // What the window would write now.
    ViewerSettings currentSettings() const;
    // The window is closing: a running conversion ends first, then the settings are written.
    void FormClose();

private:
    void readSettings();

    GlimmersetMainForm& window_;
    std::unique_ptr<window_support::FolderDialogs> ownFolders_;
    ViewerSettingsLocation location_;
    ViewerSettings settings_;
    GreyPicture lastGrey_;
    BatchConverterPage* converter_ = nullptr;
    Type8ConverterPage* type8_ = nullptr;
    ViewerAboutPage* about_ = nullptr;
    ViewerDeveloperPage* developer_ = nullptr;
};

}  // namespace image_viewer
