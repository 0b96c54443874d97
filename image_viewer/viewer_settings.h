#pragma once
// The choices the image viewer keeps between runs in "Glimmerset.ini": the zoom toolbar, the
// converter's folders and subfolder box, and the read-only switch of the developer page.

#include "window_support/settings_table.h"

#include <QString>

namespace image_viewer {

struct ViewerSettings {
    bool showZoomToolbar = false;        // [Show] show_zoom_toolbar
    bool includeSubdirectories = false;  // [Converter] include_subdirectories
    QString inputDirectory;              // [Converter] input_directory
    QString outputDirectory;             // [Converter] output_directory
    bool debugGlimmerset = false;        // [Converter] debug_Glimmerset: read, never written
    QString unusedNotice;  // not empty: the file was not used (record_library::IniFile::unusedNotice)
};

// Where the settings live: "Glimmerset.ini" in the per-user configuration folder under
// "Marlivox/Glimmerset/". `writable` is false when that folder could not be created; the window
// then keeps its settings in memory for the run and writes nothing.
struct ViewerSettingsLocation {
    QString iniPath;
    bool writable = false;
};

// Creates the folder with every missing level.
ViewerSettingsLocation prepareViewerSettingsLocation();
// The path as the About page shows it: with " (not writable)" after it when it is not.
QString viewerSettingsLocationText(const ViewerSettingsLocation& location);

// Missing file or keys give the defaults; a boolean is any integer, true when not 0.
ViewerSettings readViewerSettings(const QString& iniPath);

// Sets each of the four kept values only when it differs from what the file yields for it (its
// default when missing).
void applyViewerSettings(record_library::IniFile& ini, const ViewerSettings& current);
// Writes them so, as the main window writes its own (window_support::rewriteSettingsFile); nothing
// at all when nothing differs. Not written when the file had to be written and could not be, was
// left alone, or the location is not writable.
window_support::SettingsWrite writeViewerSettings(const ViewerSettingsLocation& location, const ViewerSettings& current);

}  // namespace image_viewer
