#include "window_support/settings_table.h"

#include "window_support/update_check.h"

namespace window_support {

bool isAccepted(const IntegerSetting& setting, int value)
{
    if (setting.accepts)
        return setting.accepts(value);
    return value >= setting.accepted.lowest && value <= setting.accepted.highest;
}

int readSetting(const record_library::IniFile& ini, const IntegerSetting& setting)
{
    const int value =
        ini.readInteger(QString::fromLatin1(setting.section), QString::fromLatin1(setting.key), setting.fallback);
    return isAccepted(setting, value) ? value : setting.outside;
}

void writeWhenDifferent(record_library::IniFile& ini, const IntegerSetting& setting, int value)
{
    const QString section = QString::fromLatin1(setting.section);
    const QString key = QString::fromLatin1(setting.key);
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

SettingsWrite saveSettingsFile(record_library::IniFile& ini, const QString& path)
{
    if (!ini.modified())
        return {true, {}};
    if (const QString refusal = serverSettingsRefusal(path); !refusal.isEmpty())
        return {false, refusedSettingsFileNotice(path, refusal)};
    return {ini.save(), {}};
}

}  // namespace window_support
