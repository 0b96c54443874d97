/*
 * Reads and writes the main window's remembered choices through record_library::IniFile and the
 * window_support setting helpers. Reading builds a MainWindowSettings from the file and keeps the
 * file's unused notice. Writing goes through rewriteSettingsFile, which hands an IniFile to
 * applyMainWindowSettings. There, the caller's recordTypePresent callback decides which
 * record-type values are touched.
 */
#include "main_window/main_window_settings.h"

#include "record_library/model/ini_file.h"

namespace main_window {

using window_support::readSetting;
using window_support::writeWhenDifferent;

MainWindowSettings readMainWindowSettings(const QString& iniPath)
{
    const record_library::IniFile ini(iniPath);
    MainWindowSettings settings;
    settings.type2FieldNames = readSetting(ini, kType2FieldNamesSetting);
    for (std::size_t index = 0; index < kScreenViewTypeSettings.size(); ++index)
        settings.screenViewTypes[index] = readSetting(ini, kScreenViewTypeSettings[index]);
    settings.activePage = readSetting(ini, kActivePageSetting);
    settings.unusedNotice = ini.unusedNotice();
    return settings;
}

void applyMainWindowSettings(record_library::IniFile& ini, const MainWindowSettings& current,
                             const std::function<bool(int recordType)>& recordTypePresent)
{
    if (recordTypePresent(2))
        writeWhenDifferent(ini, kType2FieldNamesSetting, current.type2FieldNames);
    for (std::size_t index = 0; index < kScreenViewTypeSettings.size(); ++index)
        if (recordTypePresent(static_cast<int>(index) + 3))
            writeWhenDifferent(ini, kScreenViewTypeSettings[index], current.screenViewTypes[index]);
    writeWhenDifferent(ini, kActivePageSetting, current.activePage);
}

window_support::SettingsWrite writeMainWindowSettings(const QString& iniPath, const MainWindowSettings& current,
                             const std::function<bool(int recordType)>& recordTypePresent)
{
    return window_support::rewriteSettingsFile(iniPath, [&](record_library::IniFile& ini) {
        applyMainWindowSettings(ini, current, recordTypePresent);
    });
}

}  // namespace main_window
