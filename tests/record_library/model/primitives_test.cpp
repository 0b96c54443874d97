// Cursor primitives, number conversions, field offsets and grids.

#include "library_fixture.h"

namespace record_library::testing {
namespace {

using Primitives = LibraryTest;

// Each case loads its bytes, seeds tag_tf with 7s and checks getTagInfo's return, the two numbers
// it leaves in tag_tf and where the cursor stops. Any slot still reading 7 afterwards was not
// written by the call.
TEST_F(Primitives, GetTagInfoReadsTypeAndFieldNumber)
{
    // Expected type and field are the values left in tag_tf[0] and tag_tf[1], result is
    // getTagInfo's return, and cursor_after is position_in_buffer once the call returns.
    struct Case {
        std::string bytes;
        std::int32_t type, field, result;
        std::int64_t cursor_after;
    };
    // In "1.001:97" the colon sits at index 5, so the cursor ends at 6, just past it, and the
    // leading zeros of the field are accepted. In "A.001:" the type fails at once: the type reads
    // -1, the field keeps its seed 7, the return is 0 and the cursor is at 1. In "2.abc:x" the
    // type reads 2 and the field -1, with the cursor past the colon at 6. In "1." both numbers
    // read -1, the return is 1 and the cursor stays at 0.
    const Case cases[] = {
        {"1.001:97", 1, 1, 1, 6},   {"10.999:", 10, 999, 1, 7}, {"1.01:x", 1, 1, 1, 5},
        {"1.1:x", 1, 1, 1, 4},      {"A.001:", -1, 7, 0, 1},    {"1.", -1, -1, 1, 0},
        {"2.abc:x", 2, -1, 0, 6},
    };
    for (const Case& c : cases) {
        setBuffer(c.bytes);
        library().tag_tf = {7, 7};
        EXPECT_EQ(getTagInfo(library().tag_tf), c.result) << c.bytes;
        EXPECT_EQ(library().tag_tf[0], c.type) << c.bytes;
        EXPECT_EQ(library().tag_tf[1], c.field) << c.bytes;
        EXPECT_EQ(library().position_in_buffer, c.cursor_after) << c.bytes;
    }
}

TEST_F(Primitives, NextWordStopsOnEitherTerminatorWithoutConsumingIt)
{
    setBuffer("123.4");
    // The second argument caps the word's length, so with a cap of 2 the word ends at "12" even
    // though no terminator was reached.
    EXPECT_EQ(nextWord(".", 2), "12");
    EXPECT_EQ(library().position_in_buffer, 2);
    EXPECT_EQ(library().word_start_position, 0);
    // The second call resumes at 2 and stops in front of the '.' at index 3 without consuming it,
    // so the next read still starts on the terminator.
    EXPECT_EQ(nextWord(".", 10), "3");
    EXPECT_EQ(library().position_in_buffer, 3);
    setBuffer("ab\x1d" "cd");
    // The terminator argument is a set of bytes, and any one of them ends the word.
    EXPECT_EQ(nextWord("\x1d,\x1c", 100), "ab");
    EXPECT_EQ(library().position_in_buffer, 2);
    setBuffer("abc");
    EXPECT_EQ(nextWord("\x1d,\x1c", 100), "abc");  // the end of the buffer ends the word
    EXPECT_EQ(library().position_in_buffer, 3);
}

TEST_F(Primitives, HexToDecimalStringWrapsAt32Bits)
{
    // "ffffffff" gives -1, so the result is the signed 32-bit value. Nine digits in "100000000"
    // push the 1 past bit 31 and leave 0. Empty input gives "0". A non-hex letter does not stop
    // the conversion: "1g" reads as 32.
    const std::pair<const char*, const char*> cases[] = {
        {"0000002A", "42"}, {"ffffffff", "-1"}, {"", "0"}, {"1g", "32"}, {"000186A0", "100000"}, {"0320", "800"},
        {"100000000", "0"},
    };
    for (const auto& [hex, decimal] : cases)
        EXPECT_EQ(hexToDecimalString(hex), decimal) << hex;
}

TEST_F(Primitives, FieldOffsetsFillAbsentFieldsWithTheirInsertionPlace)
{
    FieldOffsets starts(kType2PositionCount);
    FieldOffsets ends(kType2PositionCount);
    starts.set(1, 7);
    ends.set(1, 10);
    starts.set(13, 40);
    ends.set(13, 50);
    starts.set(20, 57);
    ends.set(20, 60);
    // Each absent field from 1 to 16383 gets an empty span, with start equal to end, at the end of
    // the nearest present field below it. Fields 2 to 12 sit at field 1's end 10, fields 14 to 19
    // at field 13's end 50, and every field from 21 up at field 20's end 60.
    fillAbsentFields(starts, ends, 1, 16383);
    for (int f = 2; f <= 12; ++f)
        EXPECT_EQ(std::make_pair(starts[f], ends[f]), std::make_pair(std::int64_t{10}, std::int64_t{10})) << f;
    for (int f = 14; f <= 19; ++f)
        EXPECT_EQ(std::make_pair(starts[f], ends[f]), std::make_pair(std::int64_t{50}, std::int64_t{50})) << f;
    for (int f : {21, 500, 16383})
        EXPECT_EQ(std::make_pair(starts[f], ends[f]), std::make_pair(std::int64_t{60}, std::int64_t{60})) << f;
    // Indexes outside the filled run, including negative ones and ones past 16383, read 0 rather
    // than failing.
    EXPECT_EQ(starts[0], 0);
    EXPECT_EQ(starts[16384], 0);
    EXPECT_EQ(starts[-1], 0);
    EXPECT_EQ(starts[16385], 0);
    // Writing past the filled run keeps what the entries in between read.
    starts.set(30, 99);
    EXPECT_EQ(starts[25], 60);
    EXPECT_EQ(starts[30], 99);
    EXPECT_EQ(starts[31], 60);
    // clear() returns every entry to 0, including the ones that fillAbsentFields wrote.
    starts.clear();
    EXPECT_EQ(starts[25], 0);
}

TEST_F(Primitives, FieldGridSharesLabelsAndKeepsValuesPerGrid)
{
    auto labels = GridLabels::make(5, {40, 100, 300});
    labels->codes[1] = "LEN";
    labels->descriptions[1] = "Logical record length";
    // Grids built from one GridLabels share its codes and descriptions, but each grid holds its
    // own values.
    FieldGrid first(labels);
    // The copy starts with the same labels, yet a value later set in first does not appear in
    // second.
    FieldGrid second = first;
    first.setValue(1, "38");
    EXPECT_EQ(first.value(1), "38");
    EXPECT_EQ(second.value(1), "");
    // Row 0 is the header row: the code column reads "Code", the value column reads "Value", and
    // column 2 holds the description.
    EXPECT_EQ(first.cell(0, 0), "Code");
    EXPECT_EQ(first.value(0), "Value");
    EXPECT_EQ(first.cell(2, 1), "Logical record length");
    first.setValue(5, "outside");  // no row 5
    EXPECT_EQ(first.value(5), "");
    // A label written into one grid does not change the other.
    first.setCell(0, 1, "X");
    EXPECT_EQ(first.code(1), "X");
    EXPECT_EQ(second.code(1), "LEN");
    // The shown value is stored apart from the value, so setting one leaves the other as it was.
    first.setShownValue(1, "shown");
    EXPECT_EQ(first.shownValue(1), "shown");
    EXPECT_EQ(first.value(1), "38");
    // clearValues empties both the values and the shown values.
    first.clearValues();
    EXPECT_EQ(first.value(1), "");
    EXPECT_EQ(first.shownValue(1), "");
}

// The listing is built from a text of the empty rows shared by the grids of a label table: it must
// read as the rows one by one do, wherever the values stand, and follow a grid's own labels.
TEST_F(Primitives, FieldsListingReadsAsItsRowsWhereverTheValuesStand)
{
    auto labels = GridLabels::make(6, {40, 100, 300});
    for (int row = 1; row < 6; ++row)
        labels->codes[static_cast<std::size_t>(row)] = QByteArray::number(row * 10);
    const std::shared_ptr<const GridLabels> shared = labels;
    // This builds the expected text one row at a time from row 1 up, as code, comma, value, CRLF,
    // so the header row never appears.
    const auto rowByRow = [](const FieldGrid& grid) {
        QByteArray text;
        for (int row = 1; row < grid.rowCount(); ++row)
            text += grid.code(row) + ',' + grid.value(row) + "\r\n";
        return text;
    };
    // Value sets tried: none, the first row, a middle row, the last row, every row, and two rows
    // apart.
    const std::vector<std::vector<int>> valued_rows = {{}, {1}, {3}, {5}, {1, 2, 3, 4, 5}, {2, 5}};
    for (const auto& rows : valued_rows) {
        FieldGrid grid(shared);
        for (int row : rows)
            grid.setValue(row, "v" + QByteArray::number(row));
        SCOPED_TRACE(rows.size());
        EXPECT_EQ(grid.fieldsListing(), rowByRow(grid));
    }
    EXPECT_EQ(FieldGrid(shared).fieldsListing(), "10,\r\n20,\r\n30,\r\n40,\r\n50,\r\n");

    // A grid with labels of its own, after the shared listing was built.
    FieldGrid renamed(shared);
    // The grid's own label, set after the shared listing already exists, must show in its listing
    // while a fresh grid on the same labels still lists "40".
    renamed.setCell(FieldGrid::kCodeColumn, 4, "XYZ");
    EXPECT_EQ(renamed.fieldsListing(), "10,\r\n20,\r\n30,\r\nXYZ,\r\n50,\r\n");
    EXPECT_EQ(FieldGrid(shared).fieldsListing(), "10,\r\n20,\r\n30,\r\n40,\r\n50,\r\n");

    // No field rows: nothing.
    EXPECT_TRUE(FieldGrid(GridLabels::make(1, {40, 100, 300})).fieldsListing().isEmpty());
    EXPECT_TRUE(FieldGrid().fieldsListing().isEmpty());
}

TEST_F(Primitives, MinutiaeGridGrowsToTheRowsWritten)
{
    MinutiaeGrid grid(3);
    EXPECT_EQ(grid.rowCount(), 3);
    // Writing to row 6 of a three-row grid grows it to six rows.
    grid.setCell(6, 5, "x");
    EXPECT_EQ(grid.rowCount(), 6);
    EXPECT_EQ(grid.cell(6, 5), "x");
    // These writes are expected to leave nothing behind: cell(7, 1) still reads empty afterwards,
    // as does a column far outside the grid.
    grid.setCell(7, 1, "ignored");
    grid.setCell(-1, 1, "ignored");
    EXPECT_EQ(grid.cell(7, 1), "");
    EXPECT_EQ(grid.cell(0, 100), "");
}

}  // namespace
}  // namespace record_library::testing
