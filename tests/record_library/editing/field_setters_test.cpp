// Setting fields of Type-1, Type-2 and tagged records: values replaced in place, absent fields
// inserted in field-number order, LEN recounted, the content field kept right, refusals exact.

#include "editing_fixture.h"

namespace editing_test {
namespace {

using namespace record_library;

// The record that a Type-10 builder writes for IDC 1 without image (LEN 102).
std::vector<std::pair<int, std::string>> emptyType10Fields()
{
    // Fields 6 and 7 hold 0, so emptying either one later shortens the record by one byte.
    return {{2, "1"}, {3, ""}, {4, ""}, {5, ""}, {6, "0"}, {7, "0"}, {8, ""}, {9, ""}, {10, ""}, {11, ""}, {12, ""}};
}

class TaggedFieldTest : public EditingTest {
protected:
    void SetUp() override
    {
        EditingTest::SetUp();
        type1 = type1Record({{10, 1}});
        record = taggedRecord(10, emptyType10Fields());
        // The 102 bytes are 10.001: (7), three LEN digits, GS and 91 bytes of the other fields.
        ASSERT_EQ(record.substr(0, 11), "10.001:102" + std::string(1, GS));
        loadText(type1 + record);
    }
    std::string type1;
    std::string record;
};

TEST_F(TaggedFieldTest, ReplacesOrInsertsTheFieldAndRecountsLen)
{
    struct Case {
        int field;
        std::string name;
        std::string value;
        std::vector<std::pair<int, std::string>> expected_fields;
        int expected_len;
    };
    // Builds the expected field list. A present field gets the new value; otherwise the field goes
    // before the first higher number, which keeps the list in ascending order.
    auto with = [](std::vector<std::pair<int, std::string>> fields, int number, std::string value) {
        auto at = std::find_if(fields.begin(), fields.end(), [&](const auto& f) { return f.first >= number; });
        if (at != fields.end() && at->first == number)
            at->second = value;
        else
            fields.insert(at, {number, value});
        return fields;
    };
    const auto base = emptyType10Fields();
    // Worked LEN values, all from 102. NONE in empty field 11 adds 4, giving 106. New field 20
    // adds GS, 10.020: and ABC, 11 bytes, giving 113. HLL by name is field 6, where 0 becomes 640,
    // giving 104. New field 13 adds 9, giving 111. RS and US are accepted inside a value, so the
    // 5-byte value gives 107.
    const Case cases[] = {
        {11, "", "NONE", with(base, 11, "NONE"), 106},
        {20, "", "ABC", with(base, 20, "ABC"), 113},
        {-1, "HLL", "640", with(base, 6, "640"), 104},
        {13, "", "x", with(base, 13, "x"), 111},
        {5, "", std::string("a") + RS + "b" + US + "c", with(base, 5, std::string("a") + RS + "b" + US + "c"), 107},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        loadText(type1 + record);
        EXPECT_EQ(setRecordField(10, 1, c.field, QByteArray::fromStdString(c.name), QByteArray::fromStdString(c.value)), 1);
        const std::string expected = taggedRecord(10, c.expected_fields);
        EXPECT_EQ(text(), type1 + expected);
        // The LEN digits start after the seven characters of 10.001:.
        EXPECT_EQ(expected.substr(7, std::to_string(c.expected_len).size()), std::to_string(c.expected_len));
        expectSound();
        // Objects come from the fresh parse.
        ASSERT_EQ(library().list_type10_facial_and_smt_image.size(), 1u);
    }
}

TEST_F(TaggedFieldTest, InsertsBetweenPresentFieldsAndBeforeTheImage)
{
    const std::string image = std::string("\x00\x1c\x1d\xff", 4);
    // The image field holds NUL, FS, GS and 0xFF. The new fields 13 and 15 must land before field
    // 20 and leave those four bytes as they were.
    loadText(type1 + taggedRecord(10, {{2, "1"}, {6, "2"}, {7, "2"}, {11, "NONE"}, {12, ""}, {20, "z"}, {999, image}}));
    ASSERT_EQ(setRecordField(10, 1, 15, {}, "mid"), 1);
    ASSERT_EQ(setRecordField(10, 1, 13, {}, "sap"), 1);
    EXPECT_EQ(text(), type1 + taggedRecord(10, {{2, "1"}, {6, "2"}, {7, "2"}, {11, "NONE"}, {12, ""}, {13, "sap"},
                                                 {15, "mid"}, {20, "z"}, {999, image}}));
    expectSound();
    const auto& parsed = *library().list_type10_facial_and_smt_image.front();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(parsed.image_data), parsed.image_data_length), image);
}

TEST_F(TaggedFieldTest, InsertsRightAfterLenWhenNothingComesBefore)
{
    // LEN 19 is 10.001:19 (9 bytes), GS, 10.003:x (8 bytes) and FS.
    loadText(type1Record({{10, 1}}) + "10.001:19" + GS + "10.003:x" + FS);
    // The record lacks its IDC: the content field check of the load reported it.
    messages.clear();
    ASSERT_EQ(setRecordField(10, 1, 2, {}, "01"), 1);
    // With no field below 2, field 2 goes straight after LEN, and its 10 bytes take LEN from 19 to
    // 29.
    EXPECT_EQ(text(), type1Record({{10, 1}}) + "10.001:29" + GS + "10.002:01" + GS + "10.003:x" + FS);
    expectSound();
}

TEST_F(TaggedFieldTest, LenCrossesPowersOfTenBothWays)
{
    // Grow the record to 9999 bytes, one more byte gives 10001, and back.
    // 102 bytes with three LEN digits, plus GS, "10.020:" and the value, with four.
    const std::int64_t fill_to_9999 = 9999 - (102 - 3) - 8 - 4;
    ASSERT_EQ(setRecordField(10, 1, 20, {}, QByteArray(fill_to_9999, 'a')), 1);
    EXPECT_EQ(library().list_type10_facial_and_smt_image.front()->len, 9999);
    expectSound();
    // One more value byte makes 10000 bytes with four LEN digits. That number needs a fifth digit,
    // so LEN becomes 10001.
    ASSERT_EQ(setRecordField(10, 1, 20, {}, QByteArray(fill_to_9999 + 1, 'a')), 1);
    EXPECT_EQ(library().list_type10_facial_and_smt_image.front()->len, 10001);
    expectSound();
    ASSERT_EQ(setRecordField(10, 1, 20, {}, QByteArray(fill_to_9999, 'a')), 1);
    EXPECT_EQ(library().list_type10_facial_and_smt_image.front()->len, 9999);
    // Down across 100: an empty field 6 takes the record from 102 to 101 bytes... and 99.
    loadText(type1 + record);
    ASSERT_EQ(setRecordField(10, 1, 6, {}, ""), 1);
    EXPECT_EQ(library().list_type10_facial_and_smt_image.front()->len, 101);
    ASSERT_EQ(setRecordField(10, 1, 7, {}, ""), 1);
    // Without LEN digits the record is now 97 bytes. Both 99 (two digits) and 100 (three digits)
    // are self-consistent, and the shorter one is written.
    EXPECT_EQ(library().list_type10_facial_and_smt_image.front()->len, 99);
    expectSound();
    ASSERT_EQ(setRecordField(10, 1, 7, {}, "0"), 1);
    ASSERT_EQ(setRecordField(10, 1, 6, {}, "0"), 1);
    // Setting both values back restores the record byte for byte, LEN 102 included.
    EXPECT_EQ(text(), type1 + record);
}

TEST_F(TaggedFieldTest, ChangingTheIdcChangesItsContentFieldEntryInTheSameEdit)
{
    // Field 2 is the IDC. The same edit rewrites the content field entry from 10/01 to 10/07 and
    // reports no message.
    ASSERT_EQ(setRecordField(10, 1, 2, {}, "07"), 1);
    EXPECT_TRUE(messages.isEmpty()) << messages.join("|").toStdString();
    EXPECT_EQ(text(), type1Record({{10, 7}}) + taggedRecord(10, [] {
                          auto f = emptyType10Fields();
                          f[0].second = "07";
                          return f;
                      }()));
    expectSound();
    // The record is now found by IDC 7, and the new IDC text 1 goes into the content field
    // unpadded.
    ASSERT_EQ(setRecordField(10, 7, 2, {}, "1"), 1);
    // The entry keeps the text it is given.
    EXPECT_EQ(text().substr(text().find(std::string(1, RS) + "10" + US), 6), std::string(1, RS) + "10" + US + "1" + GS);
}

TEST_F(TaggedFieldTest, RefusalsChangeNothingAndSayWhy)
{
    struct Case {
        std::function<std::int32_t()> edit;
        std::int32_t result;
        QString message;
    };
    const QString insert10 = QStringLiteral("\r\nUnable to Insert Type10 Record");
    // Names match case-sensitively. Code and LEN resolve to no settable field and are reported as
    // number -1. Fields 0, 1 and 999 are refused, values may not hold FS or GS, the IDC must be
    // numeric, and missing record types fail on reading. Type-1 refuses fields 1, 3 and 19 and the
    // name CNT. Type-2 refuses fields 1, 2 and 16384 and returns kEditRefused, not 0.
    const Case cases[] = {
        {[] { return setRecordField(10, 1, -1, "hll", "5"); }, 0,
         "Error: Type-10 record with name hll was not found in NIST file." + insert10},
        {[] { return setRecordField(10, 1, -1, "Code", "5"); }, 0,
         "Error: Type-10 record with supplied record_field_number -1 number is invalid." + insert10},
        {[] { return setRecordField(10, 1, -1, "LEN", "5"); }, 0,
         "Error: Type-10 record with supplied record_field_number -1 number is invalid." + insert10},
        {[] { return setRecordField(10, 1, 1, {}, "5"); }, 0,
         "Error: Type-10 record with supplied record_field_number 1 number is invalid." + insert10},
        {[] { return setRecordField(10, 1, 0, {}, "5"); }, 0,
         "Error: Type-10 record with supplied record_field_number 0 number is invalid." + insert10},
        {[] { return setRecordField(10, 1, 999, {}, "5"); }, 0,
         "Error: Type-10 record with supplied record_field_number 999 number is invalid." + insert10},
        {[] { return setRecordField(10, 4, 3, {}, "5"); }, 0,
         "Error: Type-10 record with supplied IDC (Image Designation Character) = 4 was not found in NIST "
         "file.\r\nUnable to Read Type-10 Record"},
        {[] { return setRecordField(10, 1, 3, {}, QByteArray("a\x1d" "b")); }, 0,
         "Error: Type-10 record field value must not contain the separators FS or GS." + insert10},
        {[] { return setRecordField(10, 1, 3, {}, QByteArray("a\x1c")); }, 0,
         "Error: Type-10 record field value must not contain the separators FS or GS." + insert10},
        {[] { return setRecordField(10, 1, 2, {}, "A"); }, 0,
         "Error: Type-10 record IDC (Image Designation Character) = A is not a number." + insert10},
        {[] { return setRecordField(14, 1, 3, {}, "5"); }, 0,
         "Error: Record Type-14 was not found in NIST file.\r\nUnable to Read Record"},
        {[] { return setRecordField(18, 1, 3, {}, "5"); }, 0,
         "Error: Record Type-18 was not found in NIST file.\r\nUnable to Read Record"},
        {[] { return setRecordField(1, -1, 3, {}, "1"); }, 0,
         "Error: Type-1 record with record_field_number := 3 is invalid.\r\nUnable to Insert Type-1 Record"},
        {[] { return setRecordField(1, -1, 1, {}, "1"); }, 0,
         "Error: Type-1 record with record_field_number := 1 is invalid.\r\nUnable to Insert Type-1 Record"},
        {[] { return setRecordField(1, -1, 19, {}, "1"); }, 0,
         "Error: Type-1 record with record_field_number := 19 is invalid.\r\nUnable to Insert Type-1 Record"},
        {[] { return setRecordField(1, -1, -1, "CNT", "1"); }, 0,
         "Error: Type-1 record with supplied record_field_number 3 number is invalid.\r\nUnable to Insert Type1 Record"},
        {[] { return setRecordField(1, -1, -1, "XYZ", "1"); }, 0,
         "Error: Type-1 record with name XYZ was not found in NIST file.\r\nUnable to Insert Type1 Record"},
        {[] { return setRecordField(2, 5, 1, {}, "v"); }, kEditRefused,
         "Error: Type-2 record with supplied record_field_number 1 number is invalid.\r\nUnable to Insert Type2 Record"},
        {[] { return setRecordField(2, 5, 2, {}, "v"); }, kEditRefused,
         "Error: Type-2 record with supplied record_field_number 2 number is invalid.\r\nUnable to Insert Type2 Record"},
        {[] { return setRecordField(2, 5, -1, "NOPE", "v"); }, kEditRefused,
         "Error: Type-2 record with name NOPE was not found in NIST file.\r\nUnable to Insert Type2 Record"},
        {[] { return setRecordField(2, 5, 16384, {}, "v"); }, kEditRefused,
         "Error: Type-2 record with supplied record_field_number 16384 number is invalid.\r\nUnable to Insert Type2 Record"},
    };
    for (const Case& c : cases)
        expectRefused(c.edit, c.result, c.message);
}

TEST_F(TaggedFieldTest, AnIdcAlreadyListedIsRefused)
{
    loadText(type1Record({{10, 1}, {10, 2}}) + record + taggedRecord(10, {{2, "2"}}));
    // 02 is compared as the number 2, which the content field already lists for Type-10.
    expectRefused([] { return setRecordField(10, 1, 2, {}, "02"); }, 0,
                  "Error: Type-10 record with IDC (Image Designation Character) = 2 is already listed in NIST "
                  "file.\r\nUnable to Insert Type10 Record");
}

TEST_F(EditingTest, NothingLoadedIsRefused)
{
    const QString message = "Error: NIST file is not yet created or read.\r\nPlease create or read NIST file at first.";
    // The Type-1 setter returns 0 when nothing is loaded, while the calls that return an IDC
    // return kEditRefused.
    expectRefused([] { return setRecordField(1, -1, 5, {}, "20200101"); }, 0, message);
    expectRefused([] { return setRecordField(2, 0, 3, {}, "x"); }, kEditRefused, message);
    expectRefused([] { return insertImageRecordFromFile(10, -1, {}); }, kEditRefused, message);
    expectRefused([] { return buildType4Record(-1, nullptr, 0, 0, 0, 0); }, kEditRefused, message);
}

class Type1FieldTest : public EditingTest {};

TEST_F(Type1FieldTest, InsertsAbsentFieldsInFieldNumberOrderInTheRecordsOwnTagForm)
{
    // Each pass loads a fresh Type-1 record, so the two tag forms do not affect each other.
    for (bool two_digit : {false, true}) {
        SCOPED_TRACE(two_digit);
        const std::string before = type1Record({}, two_digit);
        loadText(before);
        const std::int64_t len = library().type1_record.len;
        ASSERT_EQ(len, static_cast<std::int64_t>(before.size()));
        ASSERT_EQ(setRecordField(1, -1, 6, {}, "1"), 1);
        // The present fields are 2, 3, 4, 5, 7, 8, 9, 11 and 12, so field 6 lands between DAT and
        // field 7.
        const std::string pry = two_digit ? "1.06:1" : "1.006:1";
        const std::string after_dat = two_digit ? "1.05:20260101" : "1.005:20260101";
        EXPECT_NE(text().find(after_dat + GS + pry + GS), std::string::npos);
        // 8 more bytes (7 with the two-digit tag), and 97 + 8 takes LEN to three digits.
        EXPECT_EQ(library().type1_record.len, two_digit ? 87 + 7 : 97 + 8 + 1);
        expectSound();
        ASSERT_EQ(setRecordField(1, -1, 10, {}, "TCR"), 1);
        // No field is above 18, so it becomes the last field and ends with FS.
        ASSERT_EQ(setRecordField(1, -1, 18, {}, "last"), 1);
        const std::string gns = two_digit ? "1.18:last" : "1.018:last";
        EXPECT_EQ(text().substr(text().size() - gns.size() - 1), gns + FS);
        expectSound();
        // Field 10 went in between 9 and 11. DAT by name now replaces field 5 in place and updates
        // grid row 5.
        ASSERT_EQ(setRecordField(1, -1, -1, "DAT", "20240229"), 1);
        EXPECT_NE(text().find(two_digit ? "1.05:20240229" : "1.005:20240229"), std::string::npos);
        EXPECT_EQ(library().type1_field_grid.value(5), "20240229");
    }
}

class Type2FieldTest : public EditingTest {};

TEST_F(Type2FieldTest, ANewType2RecordIsMadeByItsFirstFieldUnderTheNextIdc)
{
    // An 18-byte Type-4 header with LEN 0x12 and no image. Byte 4, the IDC, is patched for each
    // listed entry.
    const std::string type4 = std::string("\x00\x00\x00\x12\x04\x1d\x00\xff\xff\xff\xff\xff\x01\x00\x00\x00\x00\x00", 18);
    struct Case {
        std::vector<std::pair<int, int>> listed;
        std::int32_t expected_idc;
    };
    // No Type-2 record has IDC 5, so a new one is made under one more than the highest listed IDC:
    // 4 gives 5 and 7 gives 8.
    for (const Case& c : {Case{{{4, 4}}, 5}, Case{{{4, 7}}, 8}}) {
        std::string file = type1Record(c.listed);
        for (const auto& [type, idc] : c.listed) {
            std::string header = type4;
            header[4] = static_cast<char>(idc);
            file += header;
        }
        loadText(file);
        ASSERT_EQ(setRecordField(2, 5, 3, {}, "value"), c.expected_idc);
        auto listed = c.listed;
        listed.push_back({2, c.expected_idc});
        // The content field gains RS, 2, US and the IDC, then GS because fields follow it.
        std::string expected_cnt_tail = std::string(1, RS) + "2" + US + std::to_string(c.expected_idc) + GS;
        EXPECT_NE(text().find(expected_cnt_tail), std::string::npos);
        // The new record holds field 2 with the IDC and field 3 with the value, and it is appended
        // at the end of the file.
        EXPECT_EQ(text().substr(text().size() - taggedRecord(2, {{2, std::to_string(c.expected_idc)}, {3, "value"}}).size()),
                  taggedRecord(2, {{2, std::to_string(c.expected_idc)}, {3, "value"}}));
        expectSound();
        ASSERT_EQ(library().list_type2_user_defined_descriptive_text.size(), 1u);
        // The record now exists: the next field goes into it, and IDC 0 is no failure.
        ASSERT_EQ(setRecordField(2, c.expected_idc, 16383, {}, "far"), c.expected_idc);
        // Field 16383 is accepted where 16384 was refused. It has five digits, so its tag carries
        // no padding.
        EXPECT_TRUE(text().ends_with(std::string(1, GS) + "2.16383:far" + FS));
        expectSound();
    }
}

TEST_F(Type2FieldTest, IdcZeroIsAValidResult)
{
    loadText(type1Record({}));
    ASSERT_EQ(setRecordField(2, 0, -1, "1", "x"), kEditRefused);  // numbers-only scheme names are numbers
    messages.clear();
    // With no entries listed, the first Type-2 record gets IDC 0, which must not be read as a
    // refusal.
    const std::int32_t idc = setRecordField(2, 0, 10, {}, "x");
    EXPECT_EQ(idc, 0);
    EXPECT_NE(idc, kEditRefused);
    expectSound();
    // The record with IDC 0 now exists, so field 11 is added to it rather than to a new record.
    EXPECT_EQ(setRecordField(2, 0, 11, {}, "y"), 0);
    expectSound();
}

}  // namespace
}  // namespace editing_test
