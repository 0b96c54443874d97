// Record queries on small hand-made files.

#include "library_fixture.h"

namespace record_library::testing {
namespace {

// This returns the four bytes of v, most significant first, so be32(22) is three zero bytes
// followed by a byte of 22.
std::string be32(std::uint32_t v)
{
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

// This builds a Type-4 record of 22 bytes: the 4-byte length, one IDC byte, 13 fixed header bytes
// and 4 image bytes all equal to fill.
std::string type4(int idc, char fill)
{
    return be32(22) + static_cast<char>(idc) + std::string("\x01\x02\x03\x04\x05\x06\x07\x00\x03\x20\x02\x58\x01", 13) +
           std::string(4, fill);
}

class Queries : public LibraryTest {
protected:
    void SetUp() override
    {
        // The pairs given to type1Record follow, in order, the records appended after it. The
        // three Type-4 records carry IDC 7, 2 and 7 and differ only in their fill byte, which
        // tells them apart.
        LibraryTest::SetUp();
        // Type-4 IDC 7 then 2 then 7 again; Type-13 and Type-9 with IDC 2; Type-2 with a non-numeric IDC.
        const std::string file = type1Record({{2, 0}, {4, 7}, {4, 2}, {4, 7}, {13, 2}, {9, 2}}) +
                                 taggedRecord(2, {{2, "AB"}, {3, "text"}}) + type4(7, 'a') + type4(2, 'b') + type4(7, 'c') +
                                 taggedRecord(13, {{2, "02"}, {999, "latent"}}) + taggedRecord(9, {{2, "2"}, {4, "S"}});
        ASSERT_EQ(loadText(file), 1);
        // Errors left over from loading are cleared, so each test counts only the errors its own
        // queries add.
        errors.clear();
    }
};

TEST_F(Queries, PresenceCountsAndIdcs)
{
    EXPECT_EQ(isRecordTypePresent(4), 1);
    EXPECT_EQ(isRecordTypePresent(10), 0);
    EXPECT_EQ(isRecordTypePresent(18), 0);
    EXPECT_EQ(isRecordTypePresent(0), 0);
    EXPECT_EQ(getRecordCount(1), 1);
    EXPECT_EQ(getRecordCount(4), 3);
    // The record index is 1-based, so 0 and 4 are outside the three Type-4 records and give -1, as
    // does the Type-1 record.
    EXPECT_EQ(getRecordIdc(4, 1), 7);
    EXPECT_EQ(getRecordIdc(4, 2), 2);
    EXPECT_EQ(getRecordIdc(4, 0), -1);
    EXPECT_EQ(getRecordIdc(4, 4), -1);
    EXPECT_EQ(getRecordIdc(1, 1), -1);
    EXPECT_EQ(getRecordIdc(2, 1), -1);  // "AB" is no number
    // None of these queries adds an error, not even those that answer 0 or -1.
    EXPECT_TRUE(errors.isEmpty()) << errors.join(" | ").toStdString();
}

TEST_F(Queries, FieldValuesByNumberAndName)
{
    EXPECT_EQ(getFieldValue(4, 7, -1, "HLL"), QByteArray("800"));
    // A mnemonic followed by a number picks one item of a list field: FGP holds six items and FGP3
    // is the third.
    EXPECT_EQ(getFieldValue(4, 7, -1, "FGP3"), QByteArray("4"));
    EXPECT_EQ(getFieldValue(4, 7, -1, "FGP"), QByteArray("2,3,4,5,6,7"));
    // Asking for "Code" hits the header row and returns its value heading.
    EXPECT_EQ(getFieldValue(4, 7, -1, "Code"), QByteArray("Value"));
    EXPECT_EQ(getFieldValue(4, 7, 8, {}), QByteArray("1"));
    EXPECT_EQ(getFieldValue(2, 1, 3, {}), QByteArray("text"));  // a non-numeric IDC is found under 1
    EXPECT_EQ(getFieldValue(2, 1, 4, {}), QByteArray(""));       // absent: empty, not null
    EXPECT_EQ(getFieldValue(1, 0, -1, "VER"), QByteArray("0300"));
    // Mnemonics are matched case-sensitively. These three nullopt answers are the three errors
    // counted below; the absent Type-2 field returns an empty value and adds no error.
    EXPECT_EQ(getFieldValue(4, 7, -1, "hll"), std::nullopt);
    EXPECT_EQ(getFieldValue(4, 7, 9, {}), std::nullopt);
    EXPECT_EQ(getFieldValue(4, 7, 0, {}), std::nullopt);
    EXPECT_EQ(errors.size(), 3);
}

TEST_F(Queries, FirstRecordOfAnIdcWins)
{
    // Two Type-4 records carry IDC 7, and the lookup stops at the first one, with fill 'a'.
    // found_record_index is 0-based, unlike the 1-based index taken by getRecordIdc.
    const std::uint8_t* image = getRecordImageData(4, 7);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image[0], 'a');
    EXPECT_EQ(library().found_record_index, 0);
    EXPECT_EQ(getRecordImageData(4, 2)[0], 'b');
}

TEST_F(Queries, ListingOfAFingerprintRecord)
{
    // The length is the byte count of the listing below: 8+7+7+17+7+9+9+7 = 71. FGP's six items
    // stay on one comma-separated line.
    EXPECT_EQ(getRecordFieldsTextLength(4, 2), 71);
    EXPECT_EQ(getRecordFieldsText(4, 2), QByteArray("LEN,22\r\nIDC,2\r\nIMP,1\r\nFGP,2,3,4,5,6,7\r\nISR,0\r\nHLL,800\r\nVLL,600\r\nGCA,1\r\n"));
}

TEST_F(Queries, MinutiaeAnswerWithTheImageOfTheirFinger)
{
    // Type-4 comes first, even though a Type-13 of IDC 2 exists.
    EXPECT_EQ(getRecordImageDataLength(9, 2), 4);
    EXPECT_EQ(getRecordImageData(9, 2)[0], 'b');
    EXPECT_TRUE(getRecordFieldsText(9, 2).has_value());
    // The Type-13 record's length is 6, the size of its "latent" text.
    EXPECT_EQ(getRecordImageDataLength(13, 2), 6);
}

TEST_F(Queries, NoImageForTextRecordsAndFailedPairsAreRemembered)
{
    EXPECT_EQ(getRecordImageData(2, 1), nullptr);
    EXPECT_EQ(getRecordImageDataLength(2, 1), 0);
    EXPECT_TRUE(errors.isEmpty());
    // A missing pair adds one error. Asking again for the same pair adds none, and
    // last_library_error is left as it was.
    EXPECT_EQ(getRecordImageData(4, 99), nullptr);
    EXPECT_EQ(errors.size(), 1);
    EXPECT_EQ(getRecordImageData(4, 99), nullptr);
    EXPECT_EQ(errors.size(), 1);
    EXPECT_EQ(library().last_library_error, "OK. No error");
}

TEST_F(Queries, CachesDoNotSurviveANewParse)
{
    const auto before = getRecordFieldsText(4, 2);
    // Index 1 is the second Type-4 record, IDC 2, and its row 6 is HLL, a row that appears in the
    // cached listing.
    library().list_type4_high_resolution_grayscale_fingerprint_image[1]->field_grid.setValue(6, "changed");
    EXPECT_EQ(getRecordFieldsText(4, 2), before);  // answered from the cache
    // Reparsing drops both the cache and the edited grid, so the rebuilt listing matches the one
    // from the file again.
    parseAllRecords();
    EXPECT_EQ(getRecordFieldsText(4, 2), before);  // built again from the reparsed record
    EXPECT_EQ(library().cached_fields_text_type, 4);
}

TEST_F(Queries, WithoutAFileEveryQueryReports)
{
    // After reset and init no file is loaded, and each of the eight queries below adds one error.
    resetRecordLibrary();
    initRecordLibrary();
    EXPECT_EQ(isRecordTypePresent(1), 0);
    EXPECT_EQ(getRecordCount(1), 0);
    EXPECT_EQ(getRecordIdc(4, 1), -1);
    EXPECT_EQ(getFieldValue(1, 0, 1, {}), std::nullopt);
    EXPECT_EQ(getRecordFieldsText(1, 0), std::nullopt);
    EXPECT_EQ(getRecordFieldsTextLength(1, 0), 0);
    EXPECT_EQ(getRecordImageData(4, 1), nullptr);
    EXPECT_EQ(getRecordImageDataLength(4, 1), 0);
    EXPECT_EQ(errors.size(), 8);
}

}  // namespace
}  // namespace record_library::testing
