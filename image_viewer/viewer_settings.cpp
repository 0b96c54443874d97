/*
 * Maps the viewer's settings to sections and keys of an INI file and reads them into one struct.
 * On writing, only the four kept values that differ from what the file holds go back. The debug
 * switch has a key but is only ever read, and the location decides whether anything is written at
 * all.
 */
#include "image_viewer/viewer_settings.h"

#include "record_library/model/ini_file.h"
#include "window_support/settings_table.h"

#include <QStandardPaths>

namespace image_viewer {

namespace {

using window_support::BooleanSetting;
using window_support::TextSetting;

// Each constant names a section and a key. The same constant serves reading and writing, so the
// two cannot name different keys.
constexpr BooleanSetting kShowZoomToolbar{"Show", "show_zoom_toolbar"};
constexpr BooleanSetting kIncludeSubdirectories{"Converter", "include_subdirectories"};
constexpr TextSetting kInputDirectory{"Converter", "input_directory"};
constexpr TextSetting kOutputDirectory{"Converter", "output_directory"};
constexpr BooleanSetting kDebugGlimmerset{"Converter", "debug_Glimmerset"};

}  // namespace

ViewerSettingsLocation prepareViewerSettingsLocation()
{
    ViewerSettingsLocation location;
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    const QString folder = base + QStringLiteral("/Marlivox/Glimmerset/");
    location.iniPath = folder + QStringLiteral("Glimmerset.ini");
    // When the platform gives no configuration folder, && stops before makeSettingsFolder. No
    // folder is then made from a path starting at the root, and the location is not writable.
    location.writable = !base.isEmpty() && record_library::makeSettingsFolder(folder);
    return location;
}

QString viewerSettingsLocationText(const ViewerSettingsLocation& location)
{
    return location.writable ? location.iniPath : location.iniPath + QStringLiteral(" (not writable)");
}

ViewerSettings readViewerSettings(const QString& iniPath)
{
    const record_library::IniFile ini(iniPath);
    ViewerSettings settings;
    settings.showZoomToolbar = window_support::readSetting(ini, kShowZoomToolbar);
    settings.includeSubdirectories = window_support::readSetting(ini, kIncludeSubdirectories);
    settings.inputDirectory = window_support::readSetting(ini, kInputDirectory);
    settings.outputDirectory = window_support::readSetting(ini, kOutputDirectory);
    settings.debugGlimmerset = window_support::readSetting(ini, kDebugGlimmerset);
    // Kept so the owner can warn that the file was not used.
    settings.unusedNotice = ini.unusedNotice();
    return settings;
}

void applyViewerSettings(record_library::IniFile& ini, const ViewerSettings& current)
{
    window_support::writeWhenDifferent(ini, kShowZoomToolbar, current.showZoomToolbar);
    window_support::writeWhenDifferent(ini, kIncludeSubdirectories, current.includeSubdirectories);
    window_support::writeWhenDifferent(ini, kInputDirectory, current.inputDirectory);
    window_support::writeWhenDifferent(ini, kOutputDirectory, current.outputDirectory);
}

window_support::SettingsWrite writeViewerSettings(const ViewerSettingsLocation& location, const ViewerSettings& current)
{
    // Returns a default SettingsWrite without opening the file.
    if (!location.writable)
        return {};
    return window_support::rewriteSettingsFile(
        location.iniPath, [&current](record_library::IniFile& ini) { applyViewerSettings(ini, current); });
}

}  // namespace image_viewer
