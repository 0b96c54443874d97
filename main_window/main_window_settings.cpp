#include "main_window/main_window_settings.h"

#include "record_library/model/ini_file.h"

namespace main_window {

namespace {

const QString kType2Section = QStringLiteral("Type2");
const QString kType2Key = QStringLiteral("Type2FieldNames");
const QString kViewSection = QStringLiteral("View");
const QString kActivePageKey = QStringLiteral("active_page");
constexpr int kType2Default = 1;
constexpr int kViewTypeDefault = 0;
constexpr int kActivePageDefault = 1;

QString viewTypeSection(int recordType) { return QStringLiteral("Type%1").arg(recordType); }
QString viewTypeKey(int recordType) { return QStringLiteral("Type%1ScreenViewType").arg(recordType); }

int withinZeroToTwo(int value) { return value >= 0 && value <= 2 ? value : 0; }

}  // namespace

bool isRememberedPage(int pageNumber) { return pageNumber == 99 || (pageNumber >= 1 && pageNumber <= 17); }

MainWindowSettings readMainWindowSettings(const QString& iniPath)
{
    const record_library::IniFile ini(iniPath);
    MainWindowSettings settings;
    settings.type2FieldNames = withinZeroToTwo(ini.readInteger(kType2Section, kType2Key, kType2Default));
    for (int recordType = 3; recordType <= 6; ++recordType)
        settings.screenViewTypes[recordType - 3] = withinZeroToTwo(
            ini.readInteger(viewTypeSection(recordType), viewTypeKey(recordType), kViewTypeDefault));
    const int page = ini.readInteger(kViewSection, kActivePageKey, kActivePageDefault);
    settings.activePage = isRememberedPage(page) ? page : 1;
    return settings;
}

bool writeMainWindowSettings(const QString& iniPath, const MainWindowSettings& current,
                             const std::function<bool(int recordType)>& recordTypePresent)
{
    record_library::IniFile ini(iniPath);
    auto writeWhenDifferent = [&ini](const QString& section, const QString& key, int fallback, int value) {
        if (ini.readInteger(section, key, fallback) != value)
            ini.writeInteger(section, key, value);
    };
    if (recordTypePresent(2))
        writeWhenDifferent(kType2Section, kType2Key, kType2Default, current.type2FieldNames);
    for (int recordType = 3; recordType <= 6; ++recordType)
        if (recordTypePresent(recordType))
            writeWhenDifferent(viewTypeSection(recordType), viewTypeKey(recordType), kViewTypeDefault,
                               current.screenViewTypes[recordType - 3]);
    writeWhenDifferent(kViewSection, kActivePageKey, kActivePageDefault, current.activePage);
    return ini.save();
}

}  // namespace main_window
