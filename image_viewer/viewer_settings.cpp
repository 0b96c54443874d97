#include "image_viewer/viewer_settings.h"

#include "record_library/model/ini_file.h"

#include <QDir>
#include <QStandardPaths>

namespace image_viewer {

namespace {

const QString kShowSection = QStringLiteral("Show");
const QString kConverterSection = QStringLiteral("Converter");
const QString kShowZoomToolbarKey = QStringLiteral("show_zoom_toolbar");
const QString kIncludeSubdirectoriesKey = QStringLiteral("include_subdirectories");
const QString kInputDirectoryKey = QStringLiteral("input_directory");
const QString kOutputDirectoryKey = QStringLiteral("output_directory");
const QString kDebugKey = QStringLiteral("debug_Glimmerset");

bool readBoolean(const record_library::IniFile& ini, const QString& section, const QString& key)
{
    return ini.readInteger(section, key, 0) != 0;
}

}  // namespace

ViewerSettingsLocation prepareViewerSettingsLocation()
{
    ViewerSettingsLocation location;
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    const QString folder = base + QStringLiteral("/Marlivox/Glimmerset/");
    location.iniPath = folder + QStringLiteral("Glimmerset.ini");
    location.writable = !base.isEmpty() && QDir().mkpath(folder);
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
    settings.showZoomToolbar = readBoolean(ini, kShowSection, kShowZoomToolbarKey);
    settings.includeSubdirectories = readBoolean(ini, kConverterSection, kIncludeSubdirectoriesKey);
    settings.inputDirectory = ini.readString(kConverterSection, kInputDirectoryKey, QString());
    settings.outputDirectory = ini.readString(kConverterSection, kOutputDirectoryKey, QString());
    settings.debugGlimmerset = readBoolean(ini, kConverterSection, kDebugKey);
    return settings;
}

bool writeViewerSettings(const ViewerSettingsLocation& location, const ViewerSettings& current)
{
    if (!location.writable)
        return false;
    record_library::IniFile ini(location.iniPath);
    auto writeBoolean = [&ini](const QString& section, const QString& key, bool value) {
        if (readBoolean(ini, section, key) != value)
            ini.writeInteger(section, key, value ? 1 : 0);
    };
    auto writeText = [&ini](const QString& section, const QString& key, const QString& value) {
        if (ini.readString(section, key, QString()) != value)
            ini.writeString(section, key, value);
    };
    writeBoolean(kShowSection, kShowZoomToolbarKey, current.showZoomToolbar);
    writeBoolean(kConverterSection, kIncludeSubdirectoriesKey, current.includeSubdirectories);
    writeText(kConverterSection, kInputDirectoryKey, current.inputDirectory);
    writeText(kConverterSection, kOutputDirectoryKey, current.outputDirectory);
    return ini.save();
}

}  // namespace image_viewer
