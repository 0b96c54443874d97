// Text keys of the INI class: read as stored (backslashes kept), written without touching the
// rest of the file.

#include "library_fixture.h"

#include "record_library/model/ini_file.h"

#include "support/ini_file_test.h"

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

TEST_F(IniStrings, WritesOneLinePerKeyAndKeepsTheRest)
{
    writeIni("; comment\r\n[Directories]\r\ninput_directory=old\r\n\r\n[Other]\r\nkey=C:\\x\r\n");
    IniFile ini(iniPath());
    ini.writeString("Directories", "input_directory", "D:\\new dir\\");
    ini.writeString("Directories", "nist_file_extensions_string", "an2;\"a b\"");
    ini.writeString("Added", "text", "two\r\nlines");
    ASSERT_TRUE(ini.save());
    EXPECT_EQ(readIni(), QByteArray("; comment\r\n[Directories]\r\ninput_directory=D:\\new dir\\\r\n"
                                 "nist_file_extensions_string=an2;\"a b\"\r\n\r\n[Other]\r\nkey=C:\\x\r\n\r\n"
                                 "[Added]\r\ntext=two  lines\r\n"));
}

}  // namespace
}  // namespace record_library::testing
