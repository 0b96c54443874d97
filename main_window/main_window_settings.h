#pragma once
// The five choices the main window keeps between runs ("Quorstel.ini"): the Type-2 field-name
// scheme, the view mode of each fingerprint page (Types 3 to 6) and the record page shown first.

#include <QString>

#include <array>
#include <functional>

namespace main_window {

struct MainWindowSettings {
    int type2FieldNames = 1;                     // 0 numbers, 1 Interpol names, 2 FBI names
    std::array<int, 4> screenViewTypes{0, 0, 0, 0};  // Types 3 to 6: 0 hands, 1 hands with info, 2 IDC view
    int activePage = 1;                          // 1 to 17, or 99
};

// Missing keys and texts that are not integers give the defaults; numbers outside the accepted
// values are replaced (Type-2 and view modes by 0, the page by 1).
MainWindowSettings readMainWindowSettings(const QString& iniPath);

// Writes only the values that differ from what the file yields for them (its default when
// missing): the Type-2 scheme only when a Type-2 record is present, each view mode only when its
// record type is present, the page always. False when the file had to be written and could not be.
bool writeMainWindowSettings(const QString& iniPath, const MainWindowSettings& current,
                             const std::function<bool(int recordType)>& recordTypePresent);

// Pages whose number is kept as "active_page": 1 to 17 and 99.
bool isRememberedPage(int pageNumber);

}  // namespace main_window
