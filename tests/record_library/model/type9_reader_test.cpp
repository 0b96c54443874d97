// The Type-9 minutiae reader on hand-made records.

#include "library_fixture.h"

namespace record_library::testing {
namespace {

using Type9Reader = LibraryTest;

// Unit separator, between the items of one minutia.
const char US = '\x1f';
// Record separator, between minutiae.
const char RS = '\x1e';

// Joins the items with a US after each, then replaces the final US with end; items must not be
// empty, since back() needs a character. For example, {"9", "123456", ""} with RS gives 9, US,
// 123456, US, RS.
std::string minutia(std::initializer_list<const char*> items, char end)
{
    std::string text;
    for (const char* item : items)
        text += std::string(item) + US;
    text.back() = end;
    return text;
}

TEST_F(Type9Reader, StandardMinutiaeGoIntoSevenColumns)
{
    // Items: index 1, X Y theta as 11 digits, quality 60, type A, ridge counts 2,3 and 5,1.
    const std::string first = minutia({"1", "01230456090", "60", "A", "2,3", "5,1"}, RS);
    const std::string second = minutia({"2", "11112222333", "40", "B"}, RS);  // no ridge counts
    const std::string third = "3" + std::string(1, US) + "44445555666";    // last, no RS
    // Field 4 "S" selects the standard layout; field 10 declares 2 minutiae while field 12 holds
    // three.
    setBuffer(taggedRecord(9, {{2, "02"}, {4, "S"}, {10, "2"}, {12, first + second + third}}));
    ASSERT_EQ(readType9Record(), 0);
    const T_T9& r = *library().list_type9_minutiae_data.at(0);
    ASSERT_TRUE(r.minutiae_grid.has_value());
    const MinutiaeGrid& grid = *r.minutiae_grid;
    EXPECT_EQ(grid.rowCount(), 4);  // declared 2 + 1, grown to the three present
    // The 11-digit X Y theta splits 4, 4, 3 over columns 1 to 3; the two ridge counts are joined
    // with no separator between them.
    const std::vector<QByteArray> row1{"1", "0123", "0456", "090", "60", "A", "2,35,1"};
    for (int column = 0; column < 7; ++column)
        EXPECT_EQ(grid.cell(column, 1), row1[column]) << column;
    EXPECT_EQ(grid.cell(5, 2), "B");
    EXPECT_EQ(grid.cell(6, 2), "");
    EXPECT_EQ(grid.cell(0, 3), "3");
    EXPECT_EQ(grid.cell(3, 3), "44445555666");  // an item not ended by US stays in its column
    EXPECT_EQ(grid.cell(0, 0), "Index number");
    EXPECT_EQ(grid.cell(6, 0), "Ridge count data");
    // Width of the ridge count column.
    EXPECT_EQ(grid.column_widths[6], 600);
    EXPECT_EQ(library().type9_minutiae_parsed, 1);
    EXPECT_EQ(r.idc, "02");
    EXPECT_EQ(library().current_idc, "02");
    EXPECT_EQ(r.field_present[12], 1);
    // The recorded value start of field 12 agrees with field_start[12].
    EXPECT_EQ(r.standard_field_positions[12].value_start, r.field_start[12]);
}

TEST_F(Type9Reader, ShortAndLongMinutiaeKeepTheirCells)
{
    // A lone item, two items, a short X Y theta, more than five items; the last RS opens an empty row.
    const std::string mrc = "7" + std::string(1, RS) + minutia({"8", "ABC"}, RS) + minutia({"9", "123456", ""}, RS) +
                            minutia({"1", "00010002003", "50", "A", "1,2", "", "3,4"}, RS);
    // Declared count 1, but five rows come out.
    setBuffer(taggedRecord(9, {{2, "01"}, {4, "S"}, {10, "1"}, {12, mrc}}));
    ASSERT_EQ(readType9Record(), 0);
    const MinutiaeGrid& grid = *library().list_type9_minutiae_data.at(0)->minutiae_grid;
    // The title row plus five minutia rows.
    EXPECT_EQ(grid.rowCount(), 6);
    // A lone item lands in column 2; two items fill columns 0, 2 and 3; a 6-digit X Y theta gives
    // 4 digits, then the rest; ridge counts past column 6 are joined into it, the empty one adding
    // nothing; the final RS leaves an empty row.
    const std::vector<std::vector<QByteArray>> rows{
        {"", "", "7", "", "", "", ""},
        {"8", "", "8", "ABC", "", "", ""},
        {"9", "1234", "56", "", "", "", ""},
        {"1", "0001", "0002", "003", "50", "A", "1,23,4"},
        {"", "", "", "", "", "", ""},
    };
    for (int row = 1; row <= 5; ++row)
        for (int column = 0; column < 7; ++column)
            EXPECT_EQ(grid.cell(column, row), rows[row - 1][column]) << row << "," << column;

    // A copy keeps its cells; a cell written afterwards is the copy's own.
    MinutiaeGrid copy = grid;
    // Writing to the copy must leave the source grid unchanged, so the two hold separate cells.
    copy.setCell(6, 4, "edited");
    EXPECT_EQ(copy.cell(6, 4), "edited");
    EXPECT_EQ(grid.cell(6, 4), "1,23,4");
    EXPECT_EQ(copy.cell(1, 3), "1234");
}

TEST_F(Type9Reader, OtherFormatsGetAnEmptyGridOfTheDeclaredSize)
{
    // With format U, field 12 is not split: the grid is 5 + 1 rows by 7 columns, empty and without
    // titles.
    setBuffer(taggedRecord(9, {{2, "01"}, {4, "U"}, {10, "5"}, {12, "whatever"}}));
    ASSERT_EQ(readType9Record(), 0);
    const MinutiaeGrid& grid = *library().list_type9_minutiae_data.at(0)->minutiae_grid;
    EXPECT_EQ(grid.rowCount(), 6);
    EXPECT_EQ(grid.columnCount(), 7);
    EXPECT_FALSE(grid.has_titles);
    EXPECT_EQ(grid.cell(0, 1), "");
}

TEST_F(Type9Reader, VendorBlocksAreLabelledByTheirLastField)
{
    // Fields 13 to 20, all with format U.
    std::vector<std::pair<int, std::string>> fields{{2, "01"}, {4, "U"}};
    for (int f = 13; f <= 20; ++f)
        fields.push_back({f, "v"});
    setBuffer(taggedRecord(9, fields));
    ASSERT_EQ(readType9Record(), 0);
    // The shown value of field 4 carries the vendor label, IAFIS for this set of fields.
    EXPECT_EQ(library().list_type9_minutiae_data.at(0)->field_grid.shownValue(4), "U (IAFIS)");
    EXPECT_EQ(library().list_type9_minutiae_data.at(0)->fmt, "U");

    resetRecordLibrary();
    initRecordLibrary();
    // Adding field 200 changes the label to Unknown Vendor, while the raw value stays U.
    fields.push_back({200, "v"});
    setBuffer(taggedRecord(9, fields));
    ASSERT_EQ(readType9Record(), 0);
    const T_T9& r = *library().list_type9_minutiae_data.at(0);
    EXPECT_EQ(r.field_grid.shownValue(4), "U (Unknown Vendor)");
    EXPECT_EQ(r.vendor_label, "U (Unknown Vendor)");
    EXPECT_EQ(r.field_grid.value(4), "U");
}

TEST_F(Type9Reader, InvalidFieldCountsOnlyWhenItEndsTheRecord)
{
    // Field 999 as the last field makes the reader return 4; placed earlier, it gives 0, though
    // the same message is reported.
    setBuffer(taggedRecord(9, {{2, "01"}, {4, "U"}, {999, "x"}}));
    EXPECT_EQ(readType9Record(), 4);
    EXPECT_EQ(errors, QStringList{"Type-9 record Error detected on tag_tf 999"});
    // Field 4 is still labelled.
    EXPECT_EQ(library().list_type9_minutiae_data.at(0)->field_grid.shownValue(4), "U (Unknown Vendor)");

    resetRecordLibrary();
    initRecordLibrary();
    errors.clear();
    setBuffer(taggedRecord(9, {{2, "01"}, {999, "x"}, {4, "U"}}));
    EXPECT_EQ(readType9Record(), 0);
    EXPECT_EQ(errors, QStringList{"Type-9 record Error detected on tag_tf 999"});
    EXPECT_EQ(library().list_type9_minutiae_data.size(), 1u);
}

TEST_F(Type9Reader, RecordRunningIntoTheNextRecordEndsQuietlyAtItsLength)
{
    // No FS: the record's LEN ends it before the next record's tag.
    std::string record = taggedRecord(9, {{2, "01"}, {4, "U"}});
    // Replacing the FS with a GS leaves only LEN to end the record.
    record.back() = '\x1d';
    const std::string next = taggedRecord(10, {{2, "01"}});
    setBuffer(record + next);
    EXPECT_EQ(readType9Record(), 0);
    EXPECT_TRUE(errors.isEmpty());
    // The cursor stops exactly at the end of the first record, where the Type-10 record begins.
    EXPECT_EQ(library().position_in_buffer, static_cast<std::int64_t>(record.size()));
    EXPECT_EQ(library().list_type9_minutiae_data.size(), 1u);
}

TEST_F(Type9Reader, BadOpeningIsReportedWithoutAnObject)
{
    // A non-numeric LEN, a LEN that is not first, and a record of another type each give result 1
    // and no object.
    const std::pair<std::string, const char*> cases[] = {
        {"9.001:12a\x1d" "9.002:01\x1c", "Error: Type-9 record length (LEN) = \"12a\" is not a number."},
        {"9.002:01\x1d" "9.001:20\x1c", "Error: Type-9 record does not begin with its length field (LEN); tag_tf = 2"},
        {"10.001:20\x1d" "10.002:01\x1c", "Error: Type-9 invalid message type = 10"},
    };
    for (const auto& [bytes, message] : cases) {
        resetRecordLibrary();
        initRecordLibrary();
        errors.clear();
        setBuffer(bytes);
        EXPECT_EQ(readType9Record(), 1) << message;
        EXPECT_EQ(errors, QStringList{message});
        EXPECT_TRUE(library().list_type9_minutiae_data.empty());
        EXPECT_EQ(library().current_record.type9, nullptr);
        // A rejected opening is not counted.
        EXPECT_EQ(library().parsed_record_count[9], 0);
    }
}

TEST_F(Type9Reader, MoreMinutiaeThanDeclaredGrowTheGrid)
{
    std::string minutiae;
    for (int i = 1; i <= 30; ++i)
        minutiae += minutia({"1", "00010002003", "50", "A"}, i == 30 ? US : RS);
    setBuffer(taggedRecord(9, {{2, "01"}, {4, "S"}, {10, "1"}, {12, minutiae}}));
    ASSERT_EQ(readType9Record(), 0);
    const MinutiaeGrid& grid = *library().list_type9_minutiae_data.at(0)->minutiae_grid;
    // Declared 1, thirty present: the title row plus 30.
    EXPECT_EQ(grid.rowCount(), 31);
    EXPECT_EQ(grid.cell(5, 30), "A");
}

}  // namespace
}  // namespace record_library::testing
