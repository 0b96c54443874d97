#pragma once
// Settings kept between runs, declared as tables. A window lists what it remembers as rows (an
// integer: {section, key, default, accepted values}; a switch or a text: {section, key, default})
// and reads and writes them through readSetting and writeWhenDifferent, over the INI class (which
// leaves every other line of the file as it was):
//
//     constexpr window_support::IntegerSetting kZoom{"View", "zoom_percent", 100, {10, 1600}};
//
//     const record_library::IniFile ini(path);          // when the window opens (judged folder)
//     zoom_ = window_support::readSetting(ini, kZoom);
//
//     // when it closes; writes only when a value changed
//     saved = window_support::rewriteSettingsFile(path, [&](record_library::IniFile& ini) {
//         window_support::writeWhenDifferent(ini, kZoom, zoom_);
//     });
//
// A window that keeps a copy while a dialog edits it compares with the copy, not with the file.

#include "record_library/model/ini_file.h"

#include <functional>

namespace window_support {

// Stored values from `lowest` to `highest` are accepted.
struct AcceptedRange {
    int lowest = 0;
    int highest = 0;
};

struct IntegerSetting {
    const char* section;
    const char* key;
    int fallback;           // a missing key, or a text that is no decimal integer, reads as this
    AcceptedRange accepted;
    int outside = fallback;  // a stored number that is not accepted reads as this
    // Replaces `accepted` where the accepted values are no single range.
    bool (*accepts)(int value) = nullptr;
};

// A switch stored as an integer: any integer reads, true when not 0; written as 1 or 0.
struct BooleanSetting {
    const char* section;
    const char* key;
    bool fallback = false;  // a missing key, or a text that is no decimal integer
};

// A text: the value after '=' without surrounding blanks.
struct TextSetting {
    const char* section;
    const char* key;
    const char* fallback = "";  // a missing key
};

bool isAccepted(const IntegerSetting& setting, int value);

// The stored value as the table row says: fallback when missing, `outside` when not accepted.
int readSetting(const record_library::IniFile& ini, const IntegerSetting& setting);
bool readSetting(const record_library::IniFile& ini, const BooleanSetting& setting);
QString readSetting(const record_library::IniFile& ini, const TextSetting& setting);

// Writes `value` only when it differs from what the file holds for the key (its default when the
// key is missing), so that a file the user never changed is not created or rewritten. The file is
// written by rewriteSettingsFile.
void writeWhenDifferent(record_library::IniFile& ini, const IntegerSetting& setting, int value);
void writeWhenDifferent(record_library::IniFile& ini, const BooleanSetting& setting, bool value);
void writeWhenDifferent(record_library::IniFile& ini, const TextSetting& setting, const QString& value);

// What came of writing a window's settings.
struct SettingsWrite {
    bool written = false;  // nothing needed writing, or the file was written
    // Not empty: what the user is told once. The file was left as it is (which, why and how to put
    // it right), or, with `written`, another file put at the name meanwhile is kept beside it.
    QString leftAlone;
    explicit operator bool() const { return written; }
};

// The one way a window writes its settings file: reads the file at `path` once through its folder
// opened once (readSettingsFileForWriting), lets `change` set the window's values in what was read,
// and writes exactly that when a value changed, into that same open folder (IniFile::saveIn). A
// link at the name, or a file that the update check ignores although it names a server, is left
// byte for byte as it is, with the file a link names, and `leftAlone` says so; so is anything at
// the name that cannot be read, and a folder the check refuses where there is no file yet. A file
// or folder that is not used at all (record_library::judgeSettingsFile, which every reading of
// settings goes through too) is neither read nor written, and `leftAlone` says which, in the words
// the reading gave, also when nothing differs from the defaults. The file read is held
// open until it is replaced. When the name holds another file by the time of
// writing, the file is read again and `change` applied anew; where that other file, once swapped
// out, cannot be swapped back, it is kept beside the name and `leftAlone` says so.
SettingsWrite rewriteSettingsFile(const QString& path, const std::function<void(record_library::IniFile&)>& change);

}  // namespace window_support
