/*
 * Reads and writes settings described by table rows, and writes a settings file in one guarded
 * pass. The readers turn missing or unaccepted values into the row's defaults. The writers touch a
 * key only when the value differs, so IniFile::modified after `change` tells rewriteSettingsFile
 * whether anything needs writing.
 */
#include "window_support/settings_table.h"

#include "window_support/update_check.h"

#include <QFileInfo>

namespace window_support {

bool isAccepted(const IntegerSetting& setting, int value)
{
    // A custom test replaces the range entirely, even when `accepted` is also filled in.
    if (setting.accepts)
        return setting.accepts(value);
    return value >= setting.accepted.lowest && value <= setting.accepted.highest;
}

int readSetting(const record_library::IniFile& ini, const IntegerSetting& setting)
{
    const int value =
        ini.readInteger(QString::fromLatin1(setting.section), QString::fromLatin1(setting.key), setting.fallback);
    // The fallback goes through the same test, so a fallback outside the range reads as `outside`.
    return isAccepted(setting, value) ? value : setting.outside;
}

void writeWhenDifferent(record_library::IniFile& ini, const IntegerSetting& setting, int value)
{
    const QString section = QString::fromLatin1(setting.section);
    const QString key = QString::fromLatin1(setting.key);
    // Compared with the value as read with the row's fallback, so a missing key whose wanted value
    // equals the fallback stays missing.
    if (ini.readInteger(section, key, setting.fallback) != value)
        ini.writeInteger(section, key, value);
}

bool readSetting(const record_library::IniFile& ini, const BooleanSetting& setting)
{
    return ini.readInteger(QString::fromLatin1(setting.section), QString::fromLatin1(setting.key),
                           setting.fallback ? 1 : 0) != 0;
}

void writeWhenDifferent(record_library::IniFile& ini, const BooleanSetting& setting, bool value)
{
    // Compared as truth values, so a stored 2 is not rewritten as 1 while the switch stays on.
    if (readSetting(ini, setting) != value)
        ini.writeInteger(QString::fromLatin1(setting.section), QString::fromLatin1(setting.key), value ? 1 : 0);
}

QString readSetting(const record_library::IniFile& ini, const TextSetting& setting)
{
    return ini.readString(QString::fromLatin1(setting.section), QString::fromLatin1(setting.key),
                          QString::fromUtf8(setting.fallback));
}

void writeWhenDifferent(record_library::IniFile& ini, const TextSetting& setting, const QString& value)
{
    if (readSetting(ini, setting) != value)
        ini.writeString(QString::fromLatin1(setting.section), QString::fromLatin1(setting.key), value);
}

SettingsWrite rewriteSettingsFile(const QString& path, const std::function<void(record_library::IniFile&)>& change)
{
    // Another file put at the name after reading (another copy of the program saving its own) is
    // read again; a name that keeps changing is not written.
    for (int reading = 0; reading < 3; ++reading) {
        // At most three readings: each name change or newly made folder costs one, and running out
        // returns a result with `written` false.
        SettingsFileReading found = readSettingsFileForWriting(path);
        record_library::IniFile ini(path, found.bytes);
        change(ini);
        // Told whether or not the window's values differ from the defaults: nothing of the file was used.
        if (found.folderUnused)
            return {!ini.modified(), found.leftAlone};
        // Checked before `leftAlone`, so an unchanged window reports success without a notice.
        if (!ini.modified())
            return {true, {}};
        if (!found.leftAlone.isEmpty())
            return {false, found.leftAlone};
        if (!found.readable)
            return {};
        if (!found.folder.isOpen()) {
            // No folder yet: made, then read (as nothing) through the folder opened anew.
            if (!record_library::makeSettingsFolder(QFileInfo(path).absolutePath()))
                return {};
            continue;
        }
        switch (ini.saveIn(found.folder.get(), found.file)) {
        case codec::GuardedWrite::Written:
            return {true, {}};
        case codec::GuardedWrite::NotPutBack:
            return {true, keptBesideNotice(path)};
        case codec::GuardedWrite::Failed:
            return {};
        case codec::GuardedWrite::NameChanged:
            // Another file took the name before saving, so the loop reads it again and applies
            // `change` anew.
            break;
        }
    }
    return {};
}

}  // namespace window_support
