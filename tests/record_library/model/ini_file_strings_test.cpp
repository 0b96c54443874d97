// Text keys of the INI class: read as stored (backslashes kept), written without touching the
// rest of the file.

#include "library_fixture.h"

#include "record_library/model/ini_file.h"

#include "support/ini_file_test.h"

#include <sys/stat.h>

namespace record_library::testing {
namespace {

using IniStrings = test_support::IniFileTest;

TEST_F(IniStrings, ReadsTheTextAsStored)
{
    writeIni("[Directories]\r\nInput_Directory = C:\\in\\ \r\nempty=\r\n[Other]\r\noutput_directory=elsewhere\r\n");
    const IniFile ini(iniPath());
    EXPECT_EQ(ini.readString("directories", "input_directory", "-"), QStringLiteral("C:\\in\\"));
    EXPECT_EQ(ini.readString("Directories", "empty", "-"), QString());
    EXPECT_EQ(ini.readString("Directories", "output_directory", "-"), QStringLiteral("-"));
    EXPECT_EQ(ini.readString("Missing", "input_directory", "nist"), QStringLiteral("nist"));
}

// A pipe nobody writes to at the settings file's name is not waited on: it reads as no file, every
// key its fallback, as does a folder of that name.
TEST_F(IniStrings, APipeOrFolderAtTheNameReadsAsNoFile)
{
    for (const auto& make : {+[](const QByteArray& name) { return ::mkfifo(name.constData(), 0600) == 0; },
                             +[](const QByteArray& name) { return ::mkdir(name.constData(), 0700) == 0; }}) {
        ASSERT_TRUE(make(iniPath().toUtf8()));
        const IniFile ini(iniPath());
        EXPECT_EQ(ini.readString("Directories", "input_directory", "nist"), QStringLiteral("nist"));
        EXPECT_EQ(ini.readInteger("View", "width", 17), 17);
        EXPECT_FALSE(ini.modified());
        ASSERT_EQ(::remove(iniPath().toUtf8().constData()), 0);
    }
}

TEST_F(IniStrings, WritesOneLinePerKeyAndKeepsTheRest)
{
    writeIni("; comment\r\n[Directories]\r\ninput_directory=old\r\n\r\n[Other]\r\nkey=C:\\x\r\n");
    IniFile ini(iniPath());
    ini.writeString("Directories", "input_directory", "D:\\new dir\\");
    ini.writeString("Directories", "nist_file_extensions_string", "an2;\"a b\"");
    ini.writeString("Added", "text", "two\r\nlines");
    EXPECT_EQ(ini.bytes(), QByteArray("; comment\r\n[Directories]\r\ninput_directory=D:\\new dir\\\r\n"
                                 "nist_file_extensions_string=an2;\"a b\"\r\n\r\n[Other]\r\nkey=C:\\x\r\n\r\n"
                                 "[Added]\r\ntext=two  lines\r\n"));
}

// Lines it is not told to change come back byte for byte: bytes that are not UTF-8, each line's own
// ending, a last line without one. A new line takes the file's CRLF when it has any.
TEST_F(IniStrings, KeepsTheBytesOfLinesItDoesNotChange)
{
    struct Case {
        const char* name;
        QByteArray before;
        QByteArray after;  // with input_directory set to "new" and [Added] text=1
    };
    const Case cases[] = {
        {"Latin-1 value and comment", "; caf\xE9 notes\n[Directories]\npath=/data/caf\xE9\ninput_directory=old\n",
         "; caf\xE9 notes\n[Directories]\npath=/data/caf\xE9\ninput_directory=new\n\n[Added]\ntext=1\n"},
        {"mixed endings, no final one", "[Directories]\r\nx=\xFF\xFE\ninput_directory=old\r\n[Other]\nlast=\x80",
         "[Directories]\r\nx=\xFF\xFE\ninput_directory=new\r\n[Other]\nlast=\x80\r\n\r\n[Added]\r\ntext=1\r\n"},
        {"key added after a last line without ending", "[Directories]\nkeep=caf\xE9",
         "[Directories]\nkeep=caf\xE9\ninput_directory=new\n\n[Added]\ntext=1\n"},
        {"lines ended by CR alone", "[Directories]\rinput_directory=old\rkeep=1\r",
         "[Directories]\rinput_directory=new\rkeep=1\r\r[Added]\rtext=1\r"},
        {"CR alone beside LF", "[Directories]\rkeep=1\n[Other]\rx=2",
         "[Directories]\rkeep=1\ninput_directory=new\n[Other]\rx=2\n\n[Added]\ntext=1\n"},
        // The blank line before the new section does not turn the last line's CR into a CR LF.
        {"last line ended by CR alone beside LF", "[Directories]\rkeep=1\n[Other]\rx=2\r",
         "[Directories]\rkeep=1\ninput_directory=new\n[Other]\rx=2\r\r[Added]\ntext=1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeIni(c.before);
        IniFile ini(iniPath());
        ini.writeString("Directories", "input_directory", "new");
        ini.writeInteger("Added", "text", 1);
        EXPECT_EQ(ini.bytes().toHex(' ').toStdString(), c.after.toHex(' ').toStdString());
    }
    writeIni("[Directories]\npath=/data/caf\xE9\n");
    EXPECT_EQ(IniFile(iniPath()).readString("Directories", "path", {}), QStringLiteral("/data/caf\uFFFD"));
}

// CR LF, LF and CR alone each end a line, as an editor shows them: a file saved with any of them,
// or a mix, reads the same keys (an old Mac editor writes CR alone).
TEST_F(IniStrings, CrLfLfAndCrAloneEachEndALine)
{
    struct Case {
        const char* name;
        QByteArray text;
    };
    const Case cases[] = {
        {"LF", "[Update]\nUpdateServer=https://own.example\n[View]\nactive_page=5\n"},
        {"CR LF", "[Update]\r\nUpdateServer=https://own.example\r\n[View]\r\nactive_page=5\r\n"},
        {"CR alone", "[Update]\rUpdateServer=https://own.example\r[View]\ractive_page=5\r"},
        {"CR alone, no last ending", "[Update]\rUpdateServer=https://own.example\r[View]\ractive_page=5"},
        {"mixed", "[Update]\rUpdateServer=https://own.example\r\n[View]\nactive_page=5\r"},
        {"blank lines of each", "\r\n\r[Update]\n\rUpdateServer=https://own.example\r\r[View]\n\nactive_page=5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const IniFile ini(QString(), c.text);
        EXPECT_EQ(ini.readString("Update", "UpdateServer", "-"), QStringLiteral("https://own.example"));
        EXPECT_EQ(ini.readInteger("View", "active_page", 1), 5);
        EXPECT_EQ(ini.readString("Update", "active_page", "-"), QStringLiteral("-"));
    }
}

}  // namespace
}  // namespace record_library::testing
