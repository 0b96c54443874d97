// The tagged record readers (Types 2, 10, 13 to 17, 99) on hand-made records.

#include "library_fixture.h"

namespace record_library::testing {
namespace {

class TaggedReaders : public LibraryTest {
protected:
    // The 38-byte Type-10 record: LEN 38, IDC 05, ten image bytes.
    static std::string type10WithImage()
    {
        // LEN field 10 bytes, IDC field 10, the 999 tag 7, ten image bytes and the FS: 38 in all,
        // matching LEN.
        return std::string("10.001:38\x1d" "10.002:05\x1d" "10.999:") + "0123456789" + "\x1c";
    }
};

TEST_F(TaggedReaders, Type10RecordWithImageAtAnOffset)
{
    // Five bytes of padding put the record at s, so every position below is checked relative to s
    // rather than to 0.
    const std::string prefix = "xxxxx";
    setBuffer(prefix + type10WithImage() + "next");
    const std::int64_t s = 5;
    library().position_in_buffer = s;
    ASSERT_EQ(readType10Record(), 0);
    ASSERT_EQ(library().list_type10_facial_and_smt_image.size(), 1u);
    const T_T10& r = *library().list_type10_facial_and_smt_image[0];
    EXPECT_EQ(library().current_record.type10, &r);
    EXPECT_EQ(r.len, 38);
    EXPECT_EQ(r.idc, "05");
    EXPECT_EQ(library().current_idc, "05");
    // Field start is the first value byte after "10.001:" (s + 7); field end is one past the GS
    // that follows "38" (s + 10).
    EXPECT_EQ(r.field_start[1], s + 7);
    EXPECT_EQ(r.field_end[1], s + 10);
    EXPECT_EQ(r.len_value_end, s + 10);
    // The IDC value starts after the 10-byte LEN field and its own 7-byte tag, at s + 17.
    EXPECT_EQ(r.field_start[2], s + 17);
    EXPECT_EQ(r.field_end[2], s + 20);
    // Absent fields take the end of field 2, the last field present before them.
    for (int f : {3, 500, 998}) {
        EXPECT_EQ(r.field_start[f], s + 20) << f;
        EXPECT_EQ(r.field_end[f], s + 20) << f;
    }
    // The image field gets no entry in the field arrays; its bytes are reached through image_data,
    // 7 bytes past the end of field 2 (s + 27).
    EXPECT_EQ(r.field_start[999], 0);
    EXPECT_EQ(r.image_data, library().buffer.data() + s + 27);
    EXPECT_EQ(r.image_data_length, 10);
    // LEN 38 ends the record right after its FS.
    EXPECT_EQ(r.last_value_end, s + 38);
    EXPECT_EQ(r.record_end, s + 38);
    EXPECT_EQ(library().position_in_buffer, s + 38);
    EXPECT_EQ(library().parsed_record_count[10], 1);
    // 999 rows: the title row plus fields 1 to 998.
    EXPECT_EQ(r.field_grid.rowCount(), 999);
    EXPECT_EQ(r.field_grid.code(40), "SMT");
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(TaggedReaders, RecordEndedByFsHasNoImage)
{
    // No 999 field: the record ends with an FS after field 11.
    setBuffer(taggedRecord(10, {{2, "05"}, {11, "NONE"}}));
    ASSERT_EQ(readType10Record(), 0);
    const T_T10& r = *library().list_type10_facial_and_smt_image.at(0);
    EXPECT_EQ(r.image_data, nullptr);
    // With no image present, the length still reports 4, the size of the last value "NONE".
    EXPECT_EQ(r.image_data_length, 4);
    EXPECT_EQ(r.cga, "NONE");
}

TEST_F(TaggedReaders, FieldNumberOutsideTheGridIsReportedOnceAndTheRecordStillListed)
{
    // Field 1000 lies past the grid; reading goes on to fields 3 and 11 after it.
    setBuffer(taggedRecord(10, {{2, "01"}, {1000, "x"}, {3, "FACE"}, {11, "NONE"}}));
    // Result 4 flags the bad field while the record is still kept.
    EXPECT_EQ(readType10Record(), 4);
    EXPECT_EQ(errors, QStringList{"Error: Type-10 record invalid tag_tf = 1000"});
    ASSERT_EQ(library().list_type10_facial_and_smt_image.size(), 1u);
    EXPECT_EQ(library().list_type10_facial_and_smt_image[0]->field_grid.value(3), "FACE");
}

TEST_F(TaggedReaders, RecordOfAnotherTypeLeavesEverythingAlone)
{
    // The record type is checked before anything is made or counted.
    setBuffer(taggedRecord(13, {{2, "01"}}));
    EXPECT_EQ(readType10Record(), 1);
    EXPECT_EQ(errors, QStringList{"Error: Type-10 invalid message type = 13"});
    EXPECT_TRUE(library().list_type10_facial_and_smt_image.empty());
    EXPECT_EQ(library().parsed_record_count[10], 0);
    EXPECT_EQ(library().current_record.type10, nullptr);
}

TEST_F(TaggedReaders, CursorAtTheEndGivesTheBoundMessageForEveryReader)
{
    // Each tagged reader names itself in the bound message; the Type-9 reader reports a missing
    // record instead.
    const std::pair<std::int32_t (*)(), const char*> readers[] = {
        {readType2Record, "Error reading Type-2 record: position_in_buffer >= buffer_length"},
        {readType10Record, "Error reading Type-10 record: position_in_buffer >= buffer_length"},
        {readType13Record, "Error reading Type-13 record: position_in_buffer >= buffer_length"},
        {readType14Record, "Error reading Type-14 record: position_in_buffer >= buffer_length"},
        {readType15Record, "Error reading Type-15 record: position_in_buffer >= buffer_length"},
        {readType16Record, "Error reading Type-16 record: position_in_buffer >= buffer_length"},
        {readType17Record, "Error reading Type-17 record: position_in_buffer >= buffer_length"},
        {readType99Record, "Error reading Type-99 record: position_in_buffer >= buffer_length"},
        {readType9Record, "Error: nil pointer to Type-9 record"},
    };
    // Eight bytes; the cursor is moved to their end before each call.
    setBuffer("1.001:9\x1c");
    library().current_idc = "7";
    for (const auto& [reader, text] : readers) {
        errors.clear();
        // Reset on every pass so that each reader starts at the end.
        library().position_in_buffer = library().buffer_length;
        EXPECT_EQ(reader(), 2) << text;
        EXPECT_EQ(errors, QStringList{text});
        // A bound failure returns 2 and changes neither the cursor nor the current IDC.
        EXPECT_EQ(library().position_in_buffer, library().buffer_length);
        EXPECT_EQ(library().current_idc, "7");
    }
    // No reader listed a record.
    for (std::int32_t type : kRecordTypes)
        EXPECT_EQ(recordListCount(type), 0);
}

TEST_F(TaggedReaders, AbsentFieldsTakeTheEndOfTheFieldBeforeThem)
{
    // Fields 14 to 19 are absent between 13 and 20.
    setBuffer(taggedRecord(14, {{2, "01"}, {13, "1"}, {20, "comment"}}));
    ASSERT_EQ(readType14Record(), 0);
    const T_T14& r = *library().list_type14_variable_resolution_tenprint_fingerprint_image.at(0);
    for (int f = 14; f <= 19; ++f) {
        EXPECT_EQ(r.field_start[f], r.field_end[13]) << f;
        EXPECT_EQ(r.field_end[f], r.field_end[13]) << f;
    }
    EXPECT_GT(r.field_end[20], r.field_start[20]);
}

TEST_F(TaggedReaders, GridLabelsOfTheFamily)
{
    struct Case {
        std::int32_t (*reader)();
        int type;
        int row;
        const char* code;
        const char* description;
    };
    // Reserved and user-defined rows with no code of their own are labelled with their field
    // number.
    const Case cases[] = {
        {readType99Record, 99, 2, "IDC", "Image designation character"},
        {readType99Record, 99, 3, "3", "Reserved for future definition"},
        {readType99Record, 99, 105, "105", "Reserved for future definition"},
        {readType99Record, 99, 104, "BFT", "BDB format type"},
        {readType13Record, 13, 199, "199", "Reserved for future definition"},
        {readType17Record, 17, 29, "29", "Reserved for future definition"},
        {readType17Record, 17, 199, "199", "Reserved for future definition"},
        {readType17Record, 17, 200, "200", "User-Defined Fields"},
        {readType16Record, 16, 24, "UQS", "User-Defined Testing Image Quality Score"},
        {readType15Record, 15, 998, "998", "User-defined field"},
    };
    for (const Case& c : cases) {
        // A fresh library per case, so recordAt(type, 0) is this case's record.
        resetRecordLibrary();
        initRecordLibrary();
        setBuffer(taggedRecord(c.type, {{2, "01"}}));
        ASSERT_EQ(c.reader(), 0);
        const FieldGrid& grid = recordAt(c.type, 0)->field_grid;
        // Row 0 holds the column titles.
        EXPECT_EQ(grid.cell(0, 0), "Code");
        EXPECT_EQ(grid.cell(1, 0), "Value");
        EXPECT_EQ(grid.cell(2, 0), "Description");
        EXPECT_EQ(grid.code(c.row), c.code) << c.type << "/" << c.row;
        EXPECT_EQ(grid.description(c.row), c.description) << c.type << "/" << c.row;
    }
}

TEST_F(TaggedReaders, Type2TakesFieldsUpTo16383)
{
    // 16384 is one past the Type-2 grid; field 5, which comes after it in the buffer, is still
    // read.
    setBuffer(taggedRecord(2, {{2, "00"}, {16383, "last row"}, {16384, "too far"}, {5, "x"}}));
    EXPECT_EQ(readType2Record(), 4);
    EXPECT_EQ(errors, QStringList{"Error: Type-2 record invalid tag_tf = 16384"});
    const T_T2& r = *library().list_type2_user_defined_descriptive_text.at(0);
    // Rows 0 to 16383.
    EXPECT_EQ(r.field_grid.rowCount(), 16384);
    EXPECT_EQ(r.field_grid.value(16383), "last row");
    EXPECT_EQ(r.field_grid.code(16383), "16383");
    EXPECT_EQ(r.field_grid.value(5), "x");
    // The rejected field leaves no position.
    EXPECT_EQ(r.field_start[16384], 0);
    // Absent field 16382 takes the end of field 5, which here is both the highest lower field
    // present and the last value read.
    EXPECT_EQ(r.field_start[16382], r.field_end[5]);
}

TEST_F(TaggedReaders, OverLongValuesAreReadToTheirRealSeparator)
{
    // A single value of 20000 bytes, which must be read whole, up to the GS that really ends it.
    const std::string long_value(20000, 'v');
    for (int type : {2, 10}) {
        resetRecordLibrary();
        initRecordLibrary();
        errors.clear();
        setBuffer(taggedRecord(type, {{2, "01"}, {3, long_value}, {4, "after"}}));
        // Types 2 and 10 share the case; recordAt finds the record by its type.
        EXPECT_EQ(type == 2 ? readType2Record() : readType10Record(), 0);
        EXPECT_TRUE(errors.isEmpty()) << errors.join(" | ").toStdString();
        const Record* r = recordAt(type, 0);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->field_grid.value(3).size(), 20000);
        EXPECT_EQ(r->field_grid.value(4), "after");
        EXPECT_EQ(library().position_in_buffer, library().buffer_length);
    }
}

TEST_F(TaggedReaders, BadLengthIsReportedAndTouchesNoObject)
{
    struct Case {
        std::string record;
        const char* message;
    };
    // "10.001:0" plus its GS is already 9 bytes, so a LEN under 9 cannot cover what was read;
    // negative, non-numeric, empty or 11-digit LEN values are reported as not a number, and a
    // record whose first field is not LEN is rejected by its tag.
    const Case cases[] = {
        {"10.001:0\x1d" "10.002:01\x1c", "Error: Type-10 record length (LEN) = 0 is smaller than the 9 bytes already read."},
        {"10.001:-5\x1d" "10.002:01\x1c", "Error: Type-10 record length (LEN) = \"-5\" is not a number."},
        {"10.001:abc\x1d" "10.002:01\x1c", "Error: Type-10 record length (LEN) = \"abc\" is not a number."},
        {"10.001:\x1d" "10.002:01\x1c", "Error: Type-10 record length (LEN) = \"\" is not a number."},
        {"10.001:5\x1d" "10.002:01\x1c", "Error: Type-10 record length (LEN) = 5 is smaller than the 9 bytes already read."},
        {"10.001:99999999999\x1d" "10.002:01\x1c", "Error: Type-10 record length (LEN) = \"99999999999\" is not a number."},
        {"10.002:01\x1d" "10.001:20\x1c", "Error: Type-10 record does not begin with its length field (LEN); tag_tf = 2"},
    };
    for (const Case& c : cases) {
        resetRecordLibrary();
        initRecordLibrary();
        errors.clear();
        setBuffer(c.record);
        EXPECT_EQ(readType10Record(), 1) << c.message;
        EXPECT_EQ(errors, QStringList{c.message});
        EXPECT_TRUE(library().list_type10_facial_and_smt_image.empty());
        EXPECT_EQ(library().current_record.type10, nullptr);
        // The cursor never goes negative after a failed opening.
        EXPECT_GE(library().position_in_buffer, 0);
    }
}

TEST_F(TaggedReaders, LengthPastTheEndIsNotedAndTheImageEndsAtTheBuffer)
{
    // LEN 100 against 34 bytes: 11 for the LEN field, 10 for IDC, 7 for the 999 tag and 6 image
    // bytes, with no FS.
    setBuffer(std::string("10.001:100\x1d" "10.002:01\x1d" "10.999:") + "abcdef");
    EXPECT_EQ(readType10Record(), 0);
    EXPECT_TRUE(errors.isEmpty());  // noted for the parse driver, which reports it once
    // The cut record is kept in cut_record with its declared LEN.
    ASSERT_TRUE(library().cut_record);
    EXPECT_EQ(library().cut_record->len, 100);
    const T_T10& r = *library().list_type10_facial_and_smt_image.at(0);
    EXPECT_EQ(r.image_data_length, 6);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.image_data), 6), "abcdef");
    // Record and cursor stop at the buffer end, 34, not at LEN.
    EXPECT_EQ(r.record_end, 34);
    EXPECT_EQ(library().position_in_buffer, 34);
}

TEST_F(TaggedReaders, RecordWithoutFinalSeparatorEndsAtItsLength)
{
    // LEN 20 covers "10.001:20", GS, "10.002:0" and one more byte; no FS inside.
    setBuffer(std::string("10.001:20\x1d" "10.002:0123") + "10.001:5");
    // LEN 20 ends the record inside the value of field 2; with no FS within it, the reader rejects
    // it as type -1 and lists nothing.
    EXPECT_EQ(readType10Record(), 1);
    EXPECT_EQ(errors, QStringList{"Error: Type-10 invalid message type = -1"});
    EXPECT_TRUE(library().list_type10_facial_and_smt_image.empty());
    EXPECT_EQ(library().current_record.type10, nullptr);
    // The cursor does not pass LEN.
    EXPECT_LE(library().position_in_buffer, 20);
}

}  // namespace
}  // namespace record_library::testing
