// The library's settings file, its Type-1 grid and the Type-2 naming schemes.

#include "library_fixture.h"

#include <fstream>

namespace record_library::testing {
namespace {

class Settings : public ::testing::Test {
protected:
    void SetUp() override { resetRecordLibrary(); }
    void TearDown() override { resetRecordLibrary(); }

    // Creates the folder before writing because std::ofstream does not create missing directories.
    // The [Tessarine] header is written first, so callers pass only key=value lines.
    void writeSettings(const std::string& body)
    {
        const auto folder = config_home.path() / "Marlivox" / "Quorstel";
        std::filesystem::create_directories(folder);
        // The temporary stream is flushed and closed at the end of this statement, so the file is
        // complete before the next initRecordLibrary reads it.
        std::ofstream(folder / "Tessarine.ini") << "[Tessarine]\n" << body;
    }

    // The tests expect the library's settings folder to resolve to
    // config_home.path()/Marlivox/Quorstel, so every path built here points where the library
    // looks.
    test_support::ScopedConfigHome config_home;
};

// With no Tessarine.ini present, init still creates the settings folder and fills every setting
// with its default.
TEST_F(Settings, WithoutAFileTheDefaultsHold)
{
    initRecordLibrary();
    const RecordLibrary& lib = library();
    EXPECT_TRUE(lib.library_initialised);
    // Grid rows are indexed by field number: row 18 holds the mnemonic of field 1.018, and 19 rows
    // cover fields 1 to 18.
    EXPECT_EQ(lib.type1_field_grid.rowCount(), 19);
    EXPECT_EQ(lib.type1_field_grid.code(18), "GNS");
    EXPECT_EQ(lib.type1_field_grid.columnWidth(1), 400);
    EXPECT_EQ(lib.type1_record_1_01, 0);
    EXPECT_EQ(lib.type1_record_1_01_IDC_double_digit, 0);
    EXPECT_EQ(lib.last_library_error, "OK. No error");
    EXPECT_EQ(lib.show_error_messages, 1);
    const QString folder = QString::fromStdString((config_home.path() / "Marlivox" / "Quorstel").string()) + "/";
    EXPECT_EQ(lib.settings_folder, folder);
    EXPECT_EQ(lib.library_ini_path, folder + "Tessarine.ini");
    EXPECT_EQ(lib.viewer_ini_path, folder + "Quorstel.ini");
    EXPECT_TRUE(std::filesystem::is_directory(config_home.path() / "Marlivox" / "Quorstel"));
    // Export defaults to on only for types 1 to 17 and 99. Record-object creation starts at 1 for
    // every type; a fully parsed file leaves it at 0.
    for (std::int32_t type : kRecordTypes) {
        EXPECT_EQ(lib.export_record_type[type], type <= 17 || type == 99) << type;
        EXPECT_EQ(lib.create_record_objects[type], 1) << type;
    }
}

// The row count is taken from the file only when it lies in 2..1025. For example, "1" is below the
// minimum and "1026" is above the maximum, so both fall back to the default of 19. Negative and
// non-numeric values also fall back to 19.
TEST_F(Settings, Type1FieldCountComesFromTheFileWithinItsBounds)
{
    struct Case {
        const char* value;
        std::int32_t rows;
    };
    const Case cases[] = {{"25", 25}, {"10", 10}, {"2", 2}, {"1025", 1025}, {"1", 19}, {"1026", 19}, {"-5", 19}, {"abc", 19}};
    for (const Case& c : cases) {
        // The reset is needed on every pass, because a second initRecordLibrary without one keeps
        // the earlier setup and would not reread the file.
        resetRecordLibrary();
        writeSettings(std::string("type1_record_number_of_fields=") + c.value + "\n");
        initRecordLibrary();
        EXPECT_EQ(library().type1_field_grid.rowCount(), c.rows) << c.value;
    }
    // A larger grid keeps the default mnemonics in rows up to 18 and leaves the extra rows empty.
    // A smaller one keeps the defaults that fit, so with 10 rows, row 9 is TCN.
    resetRecordLibrary();
    writeSettings("type1_record_number_of_fields=25\n");
    initRecordLibrary();
    EXPECT_EQ(library().type1_field_grid.code(18), "GNS");
    for (int row = 19; row < 25; ++row) {
        EXPECT_EQ(library().type1_field_grid.code(row), "") << row;
        EXPECT_EQ(library().type1_field_grid.description(row), "") << row;
    }
    resetRecordLibrary();
    writeSettings("type1_record_number_of_fields=10\n");
    initRecordLibrary();
    EXPECT_EQ(library().type1_field_grid.code(9), "TCN");
}

TEST_F(Settings, TagKeysAreRead)
{
    writeSettings("type1_record_1_01=0\ntype1_record_1_01_IDC_double_digit=1\n");
    initRecordLibrary();
    EXPECT_EQ(library().type1_record_1_01, 0);
    EXPECT_EQ(library().type1_record_1_01_IDC_double_digit, 1);
}

// The file is read by the INI class the windows use: sections and keys in any case, comments and
// other sections skipped, a section that comes twice read as one.
TEST_F(Settings, TheFileIsReadLikeEveryOtherSettingsFile)
{
    const auto folder = config_home.path() / "Marlivox" / "Quorstel";
    std::filesystem::create_directories(folder);
    // Tracing the file: the key under [Other] (7) is ignored. The lowercase [tessarine] section
    // matches, and its mixed-case, padded key gives 1. The ;-commented 5 is skipped. The second
    // [Tessarine] block adds the IDC flag, but its type1_record_1_01=3 loses to the 1 read first.
    // The lines end in CRLF.
    std::ofstream(folder / "Tessarine.ini") << "; written by hand\r\n[Other]\r\ntype1_record_1_01=7\r\n"
                                               "[tessarine]\r\n TYPE1_Record_1_01 = 1 \r\n;type1_record_1_01=5\r\n"
                                               "[Other]\r\n[Tessarine]\r\ntype1_record_1_01_IDC_double_digit=1\r\n"
                                               "type1_record_1_01=3\r\n";
    initRecordLibrary();
    EXPECT_EQ(library().type1_record_1_01, 1);
    EXPECT_EQ(library().type1_record_1_01_IDC_double_digit, 1);
}

// The second initRecordLibrary must not redo setup, or the hand-set mode 2 would be reset. With
// mode 2 kept, field 2.074 of the parsed record is named FGP.
TEST_F(Settings, SetUpRunsOnceSoTheNamingModeChosenLaterStays)
{
    initRecordLibrary();
    library().type2_field_names_mode = 2;
    fillType2FieldNames(2);
    initRecordLibrary();
    // The CNT value uses unit (0x1f) and record (0x1e) separators to list one Type-2 record with
    // IDC 0. That Type-2 record carries field 2.074.
    const std::string file = taggedRecord(1, {{2, "0300"}, {3, "1\x1f" "1\x1e" "2\x1f" "0"}}) +
                             taggedRecord(2, {{2, "0"}, {74, "finger"}});
    ASSERT_EQ(loadNistBuffer(std::span(reinterpret_cast<const std::uint8_t*>(file.data()), file.size())), 1);
    const T_T2& record = *library().list_type2_user_defined_descriptive_text.at(0);
    EXPECT_EQ(record.field_grid.code(74), "FGP");
    EXPECT_EQ(record.field_grid.value(74), "finger");
}

TEST_F(Settings, Type2NamingSchemes)
{
    initRecordLibrary();
    // The reference is taken once, so each fillType2FieldNames call below refills this same grid
    // in place.
    const FieldGrid& grid = library().type2_field_names_grid;
    struct Case {
        std::int32_t mode;
        int row;
        const char* code;
        const char* description;
    };
    // Mode 0 names every row by its number as "User-defined field". Modes 1 and 2 use different
    // mnemonic tables; row 9 is MID only in mode 1, and row 74 is FGP only in mode 2. Rows outside
    // a table fall back to the numbered form. Modes 3 and -1 behave like mode 0.
    const Case cases[] = {
        {0, 2, "2", "User-defined field"},          {0, 16383, "16383", "User-defined field"},
        {1, 9, "MID", "Latent identifier"},          {1, 75, "75", "User-defined field"},
        {1, 80, "BRT", "Broadcast request to"},      {2, 8, "8", "User-defined field"},
        {2, 74, "FGP", "Finger position"},           {2, 2025, "GEO_TIME", "Geographic coordinate date time stamp (future capability)"},
        {2, 2028, "2028", "User-defined field"},     {2, 34, "FPC", "Pattern level classifications set"},
        {1, 2001, "2001", "User-defined field"},     {3, 9, "9", "User-defined field"},
        {-1, 1, "1", "User-defined field"},
    };
    for (const Case& c : cases) {
        fillType2FieldNames(c.mode);
        EXPECT_EQ(grid.rowCount(), 16384);
        EXPECT_EQ(grid.code(c.row), c.code) << c.mode << "/" << c.row;
        EXPECT_EQ(grid.description(c.row), c.description) << c.mode << "/" << c.row;
        // Row 0 is the header row in every mode.
        EXPECT_EQ(grid.cell(0, 0), "Code");
        EXPECT_EQ(grid.cell(1, 0), "Value");
        EXPECT_EQ(grid.cell(2, 0), "Description");
    }
}

}  // namespace
}  // namespace record_library::testing
