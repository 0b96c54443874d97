#pragma once
// The five choices the main window keeps between runs ("Quorstel.ini"): the Type-2 field-name
// scheme, the view mode of each fingerprint page (Types 3 to 6) and the record page shown first.

#include "record_library/model/record_types.h"
#include "window_support/settings_table.h"

#include <QString>

#include <array>
#include <functional>

namespace main_window {

// Pages whose number is kept as "active_page": those a refresh shows (1 to 17 and 99).
constexpr bool isRememberedPage(int pageNumber)
{
    const record_library::RecordTypeFacts* facts = record_library::recordTypeFacts(pageNumber);
    return facts && facts->shown_when_present;
}

// Type-2 names: 0 numbers, 1 Interpol names, 2 FBI names; a stored number beyond them reads as 0.
inline constexpr window_support::IntegerSetting kType2FieldNamesSetting{"Type2", "Type2FieldNames", 1, {0, 2}, 0};
// Types 3 to 6: 0 hands, 1 hands with info, 2 IDC view.
inline constexpr std::array<window_support::IntegerSetting, 4> kScreenViewTypeSettings{{
    {"Type3", "Type3ScreenViewType", 0, {0, 2}},
    {"Type4", "Type4ScreenViewType", 0, {0, 2}},
    {"Type5", "Type5ScreenViewType", 0, {0, 2}},
    {"Type6", "Type6ScreenViewType", 0, {0, 2}},
}};
inline constexpr window_support::IntegerSetting kActivePageSetting{"View", "active_page", 1, {1, 17}, 1,
                                                                   isRememberedPage};

struct MainWindowSettings {
    int type2FieldNames = kType2FieldNamesSetting.fallback;
    std::array<int, 4> screenViewTypes{0, 0, 0, 0};  // Types 3 to 6
    int activePage = kActivePageSetting.fallback;    // 1 to 17, or 99
    QString unusedNotice;  // not empty: the file was not used (record_library::IniFile::unusedNotice)
};

// Missing keys and texts that are not integers give the defaults; numbers outside the accepted
// values are replaced (Type-2 and view modes by 0, the page by 1).
MainWindowSettings readMainWindowSettings(const QString& iniPath);

// Sets only the values that differ from what the file yields for them (its default when
// missing): the Type-2 scheme only when a Type-2 record is present, each view mode only when its
// record type is present, the page always.
void applyMainWindowSettings(record_library::IniFile& ini, const MainWindowSettings& current,
                             const std::function<bool(int recordType)>& recordTypePresent);
// Writes them so (window_support::rewriteSettingsFile). Not written when the file had to be
// written and could not be, or was left alone.
window_support::SettingsWrite writeMainWindowSettings(const QString& iniPath, const MainWindowSettings& current,
                             const std::function<bool(int recordType)>& recordTypePresent);

}  // namespace main_window
