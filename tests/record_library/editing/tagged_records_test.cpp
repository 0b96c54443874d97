// Tagged image records: new records byte for byte, replacements that keep the record's other
// fields, and the content field changing in the same swap.

#include "editing_fixture.h"

namespace editing_test {
namespace {

using namespace record_library;

// Reinterprets the string's own bytes without copying, so the pointer is only usable while that
// string lives unchanged; each caller passes a named local that outlives the call.
const std::uint8_t* u8(const std::string& s)
{
    return reinterpret_cast<const std::uint8_t*>(s.data());
}

class TaggedRecordTest : public EditingTest {
protected:
    void SetUp() override
    {
        EditingTest::SetUp();
        // Starting file: a Type-1 whose content field lists a Type-2 and a Type-4, the tagged
        // Type-2, and a binary Type-4. The explicit length 19 is needed because the literal holds
        // zero bytes, which would end a plain C-string construction early.
        type1 = type1Record({{2, 0}, {4, 1}});
        type2 = taggedRecord(2, {{2, "00"}, {3, "x"}});
        type4 = std::string("\x00\x00\x00\x13\x01\x1d\x00\xff\xff\xff\xff\xff\x01\x00\x01\x00\x01\x00\x7f", 19);
        loadText(type1 + type2 + type4);
    }
    // The file after a new record: Type-1 with the new entry, the old records, the new record.
    std::string withNewRecord(int type, int idc, const std::string& record) const
    {
        // One content-field subfield for the new record, e.g. type 14, IDC 2 gives RS "14" US "2".
        std::string cnt_entry = std::string(1, RS) + std::to_string(type) + US + std::to_string(idc);
        std::string new_type1 = type1Record({{2, 0}, {4, 1}});
        // type1Record pads IDCs; the new entry is written as the next IDC without padding.
        const std::size_t cnt_end = new_type1.find(GS, new_type1.find("1.003:"));
        new_type1.insert(cnt_end, cnt_entry);
        // The 9 bytes are "1.003:1", US and the one-digit count; the count goes from 2 to 3, which
        // holds only because the fixture file lists exactly two records.
        new_type1.replace(new_type1.find(std::string("1.003:1") + US + "2"), 9, std::string("1.003:1") + US + "3");
        // Recount LEN.
        const std::size_t len_end = new_type1.find(GS);
        std::string body = new_type1.substr(len_end);
        // LEN counts its own digits, so look for the digit count d for which 6 + d + body size has
        // exactly d digits. With a 120-byte body, d = 2 gives 128 (three digits, rejected) and d =
        // 3 gives 129, which is accepted.
        for (std::size_t digits = 1; digits < 10; ++digits) {
            const std::size_t total = 6 + digits + body.size();
            if (std::to_string(total).size() == digits) {
                new_type1 = "1.001:" + std::to_string(total) + body;
                break;
            }
        }
        // The old records follow unchanged and the new record is appended at the end of the file.
        return new_type1 + type2 + type4 + record;
    }
    // Kept so that each case can reload the starting file and build the expected text from the
    // same pieces.
    std::string type1, type2, type4;
};

TEST_F(TaggedRecordTest, NewRecordsAreWrittenByteForByte)
{
    struct Case {
        std::function<std::int32_t()> build;
        int type;
        std::string record;
    };
    // Every image byte is FS, so a writer or a check that ended the image at the first FS would
    // produce or accept a different file.
    const std::string image(1000, '\x1c');
    const std::string fill = std::string(1, GS);
    // The hand-written LENs add up directly: 9 bytes for "14.001:43", 8 for "14.002:2", 7 for each
    // empty tag and 1 for each separator, giving 9+1+8+1+3×(7+1) = 43. Type-99 adds an empty
    // 99.999 field, giving 51. Type-17 with a zero-length image still gets an empty 999 field, and
    // Type-10 without an image gets none.
    const Case cases[] = {
        {[] { return buildType14Record(-1, nullptr, 0, {}, 5, 5); }, 14,
         "14.001:43" + fill + "14.002:2" + fill + "14.003:" + fill + "14.004:" + fill + "14.005:" + FS},
        {[] { return buildType10Record(-1, nullptr, 0, {}, 0, 0); }, 10,
         taggedRecord(10, {{2, "2"}, {3, ""}, {4, ""}, {5, ""}, {6, "0"}, {7, "0"}, {8, ""}, {9, ""}, {10, ""},
                           {11, ""}, {12, ""}})},
        {[&] { return buildType10Record(7, u8(image), 1000, "JPEGB", 480, 600); }, 10,
         taggedRecord(10, {{2, "2"}, {3, ""}, {4, ""}, {5, ""}, {6, "480"}, {7, "600"}, {8, ""}, {9, ""}, {10, ""},
                           {11, "JPEGB"}, {12, ""}, {999, image}})},
        {[] { return buildType99Record(-1, nullptr, 0, "JP2", 1, 1); }, 99,
         "99.001:51" + fill + "99.002:2" + fill + "99.003:" + fill + "99.004:" + fill + "99.005:" + fill + "99.999:" + FS},
        {[&] { return buildType17Record(-1, u8(image), 0, "NONE", 3, 4); }, 17,
         taggedRecord(17, {{2, "2"}, {3, ""}, {4, ""}, {5, ""}, {6, "3"}, {7, "4"}, {8, ""}, {9, ""}, {10, ""},
                           {11, "NONE"}, {12, ""}, {999, ""}})},
    };
    // Reloading before each case makes every builder add the third record, so each one gets IDC 2.
    for (const Case& c : cases) {
        loadText(type1 + type2 + type4);
        ASSERT_EQ(c.build(), 2);
        EXPECT_EQ(text(), withNewRecord(c.type, 2, c.record));
        expectSound();
    }
    // The Part's lengths: 102 for the empty Type-10 record, 1120 with 1000 image bytes.
    EXPECT_EQ(cases[1].record.substr(0, 10), "10.001:102");
    EXPECT_EQ(cases[2].record.substr(0, 11), "10.001:1120");
}

TEST_F(TaggedRecordTest, DoubleDigitOptionPutsAZeroBeforeSmallIdcsOfTheNewRecord)
{
    // With the option at 1, IDC 2 is written "02" both in 14.002 and in the content-field entry.
    library().type1_record_1_01_IDC_double_digit = 1;
    ASSERT_EQ(buildType14Record(-1, nullptr, 0, {}, 0, 0), 2);
    EXPECT_NE(text().find("14.002:02" + std::string(1, GS)), std::string::npos);
    EXPECT_NE(text().find(std::string(1, RS) + "14" + US + "02" + GS), std::string::npos);
    expectSound();
    // At 2 the option is off: the next record, IDC 3, is written without padding.
    library().type1_record_1_01_IDC_double_digit = 2;
    ASSERT_EQ(buildType14Record(-1, nullptr, 0, {}, 0, 0), 3);
    EXPECT_NE(text().find("14.002:3" + std::string(1, GS)), std::string::npos);
}

TEST_F(TaggedRecordTest, ReplacingAnImageKeepsTheRecordsOtherFields)
{
    const std::string first(300, 'a');
    const std::string second(20, 'b');
    // The Type-14 record gets IDC 2 and the Type-10 record IDC 3; both hold a 300-byte image with
    // width 30 and height 10.
    ASSERT_EQ(insertImageRecord(14, -1, u8(first), first.size(), "NONE", -1, 30, 10), 2);
    ASSERT_EQ(insertImageRecord(10, -1, u8(first), first.size(), "NONE", -1, 30, 10), 3);
    ASSERT_EQ(setRecordField(14, 2, 13, {}, "1"), 1);
    ASSERT_EQ(setRecordField(14, 2, -1, "COM", "kept"), 1);
    ASSERT_EQ(setRecordField(14, 2, 3, {}, "0"), 1);
    const std::string before = text();
    // The insertion makes the type's record objects anew: keep what is needed of the old ones.
    const auto* old14 = library().list_type14_variable_resolution_tenprint_fingerprint_image.front().get();
    // Offsets and bytes are copied out now, because the replacement below makes new record objects
    // and old14 and old10 must not be read after it.
    const std::size_t old14_start = old14->record_start;
    const std::string old_record = before.substr(old14_start, old14->len);
    const auto* old10 = library().list_type10_facial_and_smt_image.front().get();
    const std::string old_type10 = before.substr(old10->record_start, old10->len);

    ASSERT_EQ(insertImageRecord(14, 2, u8(second), second.size(), {}, 0, 5, 4), 2);
    expectSound();
    const std::string after = text();
    // Nothing before the record changed, the Type-10 record after it only moved.
    EXPECT_EQ(after.substr(0, old14_start), before.substr(0, old14_start));
    // Type-10 is the last record, so its unchanged bytes must end the file even though its offset
    // moved.
    EXPECT_TRUE(after.ends_with(old_type10));
    const auto& record = *library().list_type14_variable_resolution_tenprint_fingerprint_image.front();
    EXPECT_EQ(record.field_grid.value(3), "0");
    EXPECT_EQ(record.field_grid.value(13), "1");
    EXPECT_EQ(record.field_grid.value(20), "kept");
    EXPECT_EQ(record.field_grid.value(6), "5");
    EXPECT_EQ(record.field_grid.value(7), "4");
    EXPECT_EQ(record.field_grid.value(11), "NONE");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.image_data), record.image_data_length), second);
    // The record is the old one with only LEN, HLL, VLL and the image changed.
    std::string expected = old_record;
    // Each find runs on the current string, so the order of these replacements does not matter.
    // The 2-byte widths are the old values "30" and "10".
    expected.replace(expected.find("14.999:") + 7, first.size(), second);
    expected.replace(expected.find("14.007:") + 7, 2, "4");
    expected.replace(expected.find("14.006:") + 7, 2, "5");
    const std::size_t len_end = expected.find(GS);
    const std::string rest = expected.substr(len_end);
    EXPECT_EQ(after.substr(record.record_start, record.len), "14.001:" + std::to_string(record.len) + rest);
    EXPECT_EQ(record.len, static_cast<std::int64_t>(7 + std::to_string(record.len).size() + rest.size()));
}

TEST_F(TaggedRecordTest, EveryTaggedTypeTakesItsFieldsByNumberAndByCode)
{
    struct Case {
        int type;
        const char* code;
        int field;
    };
    const Case cases[] = {{13, "COM", 20}, {15, "PLP", 13}, {16, "UDI", 3}, {17, "ECL", 20}, {99, "BTY", 101}};
    for (const Case& c : cases) {
        const std::string data(5, 'p');
        // Type-99 bytes go in through the builder: the insertion takes no image for a record that
        // cannot say how it is compressed.
        const std::int32_t idc = c.type == 99 ? buildType99Record(-1, u8(data), data.size(), {}, 0, 0)
                                              : insertImageRecord(c.type, -1, u8(data), data.size(), "NONE", -1, 1, 5);
        ASSERT_NE(idc, kEditRefused);
        ASSERT_EQ(setRecordField(c.type, idc, -1, c.code, "by code"), 1) << c.type;
        // 998 sorts just before 999, so the write must land between the last ordinary field and
        // the image.
        ASSERT_EQ(setRecordField(c.type, idc, 998, {}, "last"), 1) << c.type;
        // Index 0: each case adds the only record of its type to the fixture file.
        const Record* record = recordAt(c.type, 0);
        EXPECT_EQ(record->field_grid.value(c.field), "by code");
        EXPECT_EQ(record->field_grid.value(998), "last");
        EXPECT_EQ(recordEdited(c.type), 1);
        // The image stays the record's last field.
        EXPECT_TRUE(text().ends_with(std::to_string(c.type) + ".999:" + data + FS));
        expectSound();
    }
}

TEST_F(TaggedRecordTest, AnImageRecordWithoutImageGetsOneOnReplace)
{
    // An empty path gives a Type-14 record with no image fields, and it takes IDC 2.
    ASSERT_EQ(insertImageRecordFromFile(14, -1, {}), 2);
    EXPECT_EQ(insertedRecordIdc(), 2);
    const std::string data(10, 'z');
    ASSERT_EQ(insertImageRecord(14, 2, u8(data), data.size(), "NONE", -1, 2, 5), 2);
    // The replacement adds 006, 007, 011 and 999 after the empty 005, in field order.
    EXPECT_TRUE(text().ends_with("14.005:" + std::string(1, GS) + "14.006:2" + GS + "14.007:5" + GS + "14.011:NONE" +
                                 GS + "14.999:" + data + FS));
    expectSound();
}

}  // namespace
}  // namespace editing_test
