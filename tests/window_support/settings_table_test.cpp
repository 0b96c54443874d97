// Settings declared as table rows: what a stored text reads as, and when a value is written.
#include "window_support/settings_table.h"

#include "support/ini_file_test.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace {

using window_support::IntegerSetting;

constexpr bool isEvenPercent(int value) { return value > 0 && value % 2 == 0; }

constexpr IntegerSetting kPlain{"View", "zoom", 100, {10, 1600}};
constexpr IntegerSetting kOwnOutside{"View", "mode", 1, {0, 2}, 0};
constexpr IntegerSetting kByPredicate{"View", "even", 2, {0, 0}, 4, isEvenPercent};

class SettingsTable : public test_support::IniFileTest {
protected:
    SettingsTable() : IniFileTest("Window.ini") {}
};

TEST_F(SettingsTable, StoredTextsReadAsTheRowSays)
{
    struct Case {
        const char* stored;  // the [View] line, nullptr: no key
        const IntegerSetting* setting;
        int read;
    };
    const Case cases[] = {
        {nullptr, &kPlain, 100},          {"zoom=250", &kPlain, 250},      {"zoom=1600", &kPlain, 1600},
        {"zoom=1601", &kPlain, 100},      {"zoom=9", &kPlain, 100},        {"zoom=ten", &kPlain, 100},
        {nullptr, &kOwnOutside, 1},       {"mode=2", &kOwnOutside, 2},     {"mode=3", &kOwnOutside, 0},
        {"mode=", &kOwnOutside, 1},       {"even=8", &kByPredicate, 8},    {"even=7", &kByPredicate, 4},
        {"even=0", &kByPredicate, 4},     {nullptr, &kByPredicate, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "(no key)");
        writeIni(c.stored ? (std::string("[View]\n") + c.stored + "\n").c_str() : "[View]\n");
        const record_library::IniFile ini(iniPath());
        EXPECT_EQ(window_support::readSetting(ini, *c.setting), c.read);
    }
}

TEST_F(SettingsTable, WritesOnlyWhatDiffersFromTheFile)
{
    struct Case {
        const char* name;
        const char* before;  // nullptr: no file
        int value;
        const char* after;   // nullptr: no file
    };
    const Case cases[] = {
        {"the default with no file makes none", nullptr, 100, nullptr},
        {"another value makes the file", nullptr, 200, "[View]\nzoom=200\n"},
        {"the stored value leaves the file as it was", "[View]\r\nzoom=200\r\n", 200, "[View]\r\nzoom=200\r\n"},
        {"a stored value out of range is rewritten", "[View]\nzoom=9999\n", 100, "[View]\nzoom=100\n"},
        {"other lines are kept", "; note\n[View]\nother=x\n", 300, "; note\n[View]\nother=x\nzoom=300\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(iniPath());
        if (c.before)
            writeIni(c.before);
        record_library::IniFile ini(iniPath());
        window_support::writeWhenDifferent(ini, kPlain, c.value);
        EXPECT_TRUE(ini.save());
        EXPECT_EQ(QFile::exists(iniPath()), c.after != nullptr);
        if (c.after) {
            EXPECT_EQ(readIni(), QByteArray(c.after));
        }
    }
}

// Switches read any integer, true when not 0, and are written as 1 or 0; a text is the value
// after '=' without blanks. Each is written only when the file yields another value.
TEST_F(SettingsTable, SwitchesAndTextsReadAndWriteOnlyWhatDiffers)
{
    constexpr window_support::BooleanSetting kSwitch{"Show", "toolbar"};
    constexpr window_support::TextSetting kFolder{"Converter", "input_directory"};
    writeIni("[Show]\ntoolbar=5\n[Converter]\ninput_directory = C:\\temp\\in \n");
    {
        record_library::IniFile ini(iniPath());
        EXPECT_TRUE(window_support::readSetting(ini, kSwitch));
        EXPECT_EQ(window_support::readSetting(ini, kFolder), QStringLiteral("C:\\temp\\in"));
        window_support::writeWhenDifferent(ini, kSwitch, true);
        window_support::writeWhenDifferent(ini, kFolder, QStringLiteral("C:\\temp\\in"));
        EXPECT_FALSE(ini.modified());
        window_support::writeWhenDifferent(ini, kSwitch, false);
        window_support::writeWhenDifferent(ini, kFolder, QStringLiteral("/home/in"));
        EXPECT_TRUE(ini.save());
    }
    EXPECT_EQ(readIni(), QByteArray("[Show]\ntoolbar=0\n[Converter]\ninput_directory=/home/in\n"));
    writeIni("[Show]\ntoolbar=yes\n");
    const record_library::IniFile ini(iniPath());
    EXPECT_FALSE(window_support::readSetting(ini, kSwitch));
    EXPECT_EQ(window_support::readSetting(ini, kFolder), QString());
}

// The first save of a window's settings makes the folders that are not there yet (0700 whatever
// the umask) and writes the file in them.
TEST_F(SettingsTable, AFirstSaveMakesTheFolders)
{
    const QString base = QFileInfo(iniPath()).absolutePath();
    for (const QString& path : {base + QStringLiteral("/one/Window.ini"), base + QStringLiteral("/a/b/Window.ini")}) {
        SCOPED_TRACE(path.toStdString());
        const window_support::SettingsWrite written =
            window_support::rewriteSettingsFile(path, [](record_library::IniFile& ini) {
                window_support::writeWhenDifferent(ini, kPlain, 200);
            });
        EXPECT_TRUE(written.written);
        EXPECT_TRUE(written.leftAlone.isEmpty());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), QByteArray("[View]\nzoom=200\n"));
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0700u);
    }
}

}  // namespace
