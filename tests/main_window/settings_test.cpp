/*
 * Checks how the main window's settings are read from and written to an ini file. Reading falls
 * back on defaults for missing, unparsable or out-of-range values. Writing changes only keys whose
 * value differs from the file, keeps every other byte, and writes a record type's key only when
 * the presence callback reports that type. Each case first removes the file, then may seed it
 * through writeIni, and checks the result through readIni or the returned struct.
 */
#include "record_library/model/ini_file.h"
#include "main_window/main_window_settings.h"

#include "support/ini_file_test.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QString>

#include <set>

namespace {

using main_window::MainWindowSettings;

class SettingsTest : public test_support::IniFileTest {
protected:
    // All tests here work on the file that iniPath() names from this file name.
    SettingsTest() : IniFileTest("Quorstel.ini") {}
};

TEST_F(SettingsTest, ReadingReplacesMissingAndOutOfRangeValues)
{
    // Expected values after reading. type2 is Type2FieldNames. views holds the view modes of Types
    // 3 to 6 in that order, so Type4ScreenViewType=1 gives {0, 1, 0, 0}. page is active_page.
    struct Case {
        const char* ini;  // nullptr: no file
        int type2;
        std::array<int, 4> views;
        int page;
    };
    // With no file the defaults are 1, all zeros and page 1. A Type2FieldNames of 5 or -1 reads as
    // 0, but unparsable text keeps the default 1. A view mode of 3 reads as 0. An active_page of
    // 18, 0 or empty falls back to 1, while 14 and 99 are kept. Section and key names match in any
    // case, and spaces around a value are ignored.
    const Case cases[] = {
        {nullptr, 1, {0, 0, 0, 0}, 1},
        {"[Type2]\nType2FieldNames=2\n[Type4]\nType4ScreenViewType=1\n[View]\nactive_page=14\n", 2, {0, 1, 0, 0}, 14},
        {"[Type2]\nType2FieldNames=5\n[View]\nactive_page=18\n", 0, {0, 0, 0, 0}, 1},
        {"[Type2]\nType2FieldNames=-1\n[View]\nactive_page=0\n", 0, {0, 0, 0, 0}, 1},
        {"[View]\nactive_page=99\n[Type6]\nType6ScreenViewType=3\n", 1, {0, 0, 0, 0}, 99},
        {"[Type2]\nType2FieldNames=abc\n[View]\nactive_page=\n", 1, {0, 0, 0, 0}, 1},
        {"[type2]\n type2fieldnames = 0 \n[TYPE3]\nType3ScreenViewType=2\n", 0, {2, 0, 0, 0}, 1},
    };
    for (const Case& c : cases) {
        // All cases share one path, so the previous case's file is removed first; a null ini then
        // means no file at all.
        QFile::remove(iniPath());
        if (c.ini)
            writeIni(c.ini);
        const MainWindowSettings settings = main_window::readMainWindowSettings(iniPath());
        SCOPED_TRACE(c.ini ? c.ini : "(no file)");
        EXPECT_EQ(settings.type2FieldNames, c.type2);
        EXPECT_EQ(settings.screenViewTypes, c.views);
        EXPECT_EQ(settings.activePage, c.page);
    }
}

TEST_F(SettingsTest, WritesOnlyValuesThatDifferFromTheFile)
{
    struct Case {
        const char* name;
        const char* before;  // nullptr: no file
        MainWindowSettings current;
        // Record types the callback reports as present; a key that belongs to any other type is
        // not written.
        std::set<int> present;
        const char* after;  // nullptr: no file
    };
    // Defaults against no file create none. A Type-2 scheme of 2 is written only when type 2 is
    // present. A stored 5 differs from the current 0 and is rewritten. Equal values leave the
    // bytes alone, and CRLF lines and foreign sections survive. A key missing from an existing
    // section is added after that section's last key, before its blank line.
    const Case cases[] = {
        {"defaults create no file", nullptr, {1, {0, 0, 0, 0}, 1}, {1, 2, 3, 4, 5, 6}, nullptr},
        {"a changed page is written", nullptr, {1, {0, 0, 0, 0}, 14}, {1}, "[View]\nactive_page=14\n"},
        {"Type-2 scheme only with a Type-2 record", nullptr, {2, {0, 0, 0, 0}, 1}, {1, 4}, nullptr},
        {"Type-2 scheme with a Type-2 record", nullptr, {2, {0, 0, 0, 0}, 1}, {1, 2}, "[Type2]\nType2FieldNames=2\n"},
        {"out-of-range stored value is rewritten", "[Type2]\nType2FieldNames=5\n", {0, {0, 0, 0, 0}, 1}, {1, 2},
         "[Type2]\nType2FieldNames=0\n"},
        {"view modes only for present types", nullptr, {1, {2, 2, 2, 2}, 1}, {1, 4},
         "[Type4]\nType4ScreenViewType=2\n"},
        {"equal values leave the file as it is", "[View]\nactive_page=9\n", {1, {0, 0, 0, 0}, 9}, {1},
         "[View]\nactive_page=9\n"},
        {"other sections and lines are kept byte for byte",
         "; extractor\r\n[Directories]\r\nInput=C:\\temp\\nist\r\n\r\n[View]\r\nactive_page=2\r\n",
         {1, {0, 0, 0, 0}, 10}, {1},
         "; extractor\r\n[Directories]\r\nInput=C:\\temp\\nist\r\n\r\n[View]\r\nactive_page=10\r\n"},
        {"a missing key joins its section", "[View]\nother=1\n\n[Type2]\nType2FieldNames=1\n", {1, {0, 0, 0, 0}, 3},
         {1}, "[View]\nother=1\nactive_page=3\n\n[Type2]\nType2FieldNames=1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(iniPath());
        if (c.before)
            writeIni(c.before);
        // The call must report success even when nothing needs writing. The callback answers
        // presence from the case's set.
        EXPECT_TRUE(main_window::writeMainWindowSettings(iniPath(), c.current,
                                                         [&c](int type) { return c.present.count(type) > 0; }));
        // after is null exactly when no file should exist, so an unneeded write must not leave an
        // empty file behind.
        EXPECT_EQ(QFile::exists(iniPath()), c.after != nullptr);
        if (c.after) {
            EXPECT_EQ(readIni(), QByteArray(c.after));
        }
    }
}

TEST_F(SettingsTest, WrittenValuesReadBack)
{
    // Every field differs from its default so that each one has to survive the round trip; the
    // callback reports every type as present.
    const MainWindowSettings written{2, {0, 1, 2, 1}, 99};
    ASSERT_TRUE(main_window::writeMainWindowSettings(iniPath(), written, [](int) { return true; }));
    const MainWindowSettings read = main_window::readMainWindowSettings(iniPath());
    EXPECT_EQ(read.type2FieldNames, 2);
    EXPECT_EQ(read.screenViewTypes, written.screenViewTypes);
    EXPECT_EQ(read.activePage, 99);
}

TEST_F(SettingsTest, UnwritableFolderIsReportedAsFailure)
{
    // The ini path becomes a plain file. A path that uses it as a folder then cannot be created,
    // and the write must return false rather than succeed silently.
    writeIni("x");
    // A file where the folder should be.
    const QString blocked = iniPath() + QStringLiteral("/sub/Quorstel.ini");
    EXPECT_FALSE(main_window::writeMainWindowSettings(blocked, {1, {0, 0, 0, 0}, 5}, [](int) { return true; }));
}

}  // namespace
