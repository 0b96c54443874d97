// The length rule, tags, the one-pass splice and the content field entries, without a loaded file.

#include "record_library/editing/content_field.h"
#include "record_library/editing/splice.h"

#include <gtest/gtest.h>

namespace {

using namespace record_library;

// A length that includes its own decimal digits: base 98 plus 2 digits gives 100, which has 3, so
// the length is 101; 9996 plus 4 gives 10000, which has 5, so 10001.
TEST(LengthRule, CountsItsOwnDigitsAcrossPowersOfTen)
{
    const std::pair<std::int64_t, std::int64_t> cases[] = {
        {9, 11}, {95, 97}, {97, 99}, {98, 101}, {99, 102}, {997, 1001}, {9995, 9999}, {9996, 10001},
        {99999991, 99999999}, {99999992, 100000001},
    };
    for (const auto& [base, len] : cases) {
        EXPECT_EQ(lengthCountingItsDigits(base), len) << "base " << base;
        // Each expected length must itself satisfy the rule, so a wrong table entry fails here
        // too.
        EXPECT_EQ(len, base + decimalDigitCount(len));
    }
}

TEST(FieldTags, ThreeDigitsUnlessTheType1RecordUsesTwo)
{
    // Field numbers pad to three digits and longer ones stay whole; the third argument switches to
    // two digits.
    EXPECT_EQ(fieldTag(2, 3), "2.003:");
    EXPECT_EQ(fieldTag(10, 20), "10.020:");
    EXPECT_EQ(fieldTag(10, 200), "10.200:");
    EXPECT_EQ(fieldTag(2, 1234), "2.1234:");
    EXPECT_EQ(fieldTag(1, 5, true), "1.05:");
    EXPECT_EQ(fieldTag(1, 10, true), "1.10:");
    EXPECT_EQ(fieldTag(9, 5), "9.005:");
}

std::span<const std::uint8_t> span(const std::string& text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string built(const BufferSplice& splice)
{
    const auto out = splice.build();
    return out ? std::string(out->begin(), out->end()) : std::string("<refused>");
}

// Edits come in any order and are placed by old position: > at 0, -- over cd, _ as an empty-range
// insertion at 5, then +XYZ and ! at the end, giving 17 bytes.
TEST(BufferSplice, AppliesAllReplacementsInOnePass)
{
    const std::string old = "abcdefghij";
    const std::string tail = "XYZ";
    BufferSplice splice(span(old));
    splice.insert(10, "+", span(tail));
    splice.replace(2, 4, "--");
    splice.insert(0, ">");
    splice.insert(10, "!");  // same place: after the earlier insertion
    splice.replace(5, 5, "_");
    EXPECT_EQ(built(splice), ">ab--e_fghij+XYZ!");
    EXPECT_EQ(splice.newLength(), 17);
}

// An overlap, a range ending past the 10 bytes, or one whose start is after its end makes the
// splice give no result.
TEST(BufferSplice, RefusesOverlapsAndRangesOutsideTheFile)
{
    const std::string old = "abcdefghij";
    BufferSplice overlapping(span(old));
    overlapping.replace(2, 6, "x");
    overlapping.replace(5, 7, "y");
    EXPECT_FALSE(overlapping.newLength());
    EXPECT_FALSE(overlapping.build());

    BufferSplice past_end(span(old));
    past_end.replace(8, 11, "x");
    EXPECT_FALSE(past_end.build());

    BufferSplice backwards(span(old));
    backwards.replace(6, 5, "x");
    EXPECT_FALSE(backwards.build());
}

// The ASCII unit and record separators that split a content field into items and their type/IDC
// pairs.
const char US = '\x1f';
const char RS = '\x1e';

// Builds a content field: items joined by RS, each slash turned into US, and an RS at the end when
// asked.
QByteArray cnt(std::initializer_list<const char*> subfields, bool trailing_rs = false)
{
    QByteArray out;
    for (const char* subfield : subfields) {
        if (!out.isEmpty())
            out += RS;
        out += QByteArray(subfield).replace('/', US);
    }
    if (trailing_rs)
        out += RS;
    return out;
}

TEST(ContentField, NewEntryTakesTheNextIdcAndCopiesTheOthersByteForByte)
{
    struct Case {
        QByteArray before;
        std::int32_t type;
        std::int32_t idc;
        QByteArray after;
        std::size_t messages;
    };
    // The first item's count is rewritten to the number of entries after it, the new pair is
    // appended, and a trailing RS in the input is not kept.
    const Case cases[] = {
        {cnt({"1/3", "2/0", "4/1", "4/2"}), 4, 3, cnt({"1/4", "2/0", "4/1", "4/2", "4/3"}), 0},
        {cnt({"1/3", "2/0", "4/1", "4/2"}), 10, 3, cnt({"1/4", "2/0", "4/1", "4/2", "10/3"}), 0},
        // Leading zeros stay as stored; the new IDC has none.
        {cnt({"1/03", "2/00", "4/01", "4/02"}), 4, 3, cnt({"1/04", "2/00", "4/01", "4/02", "4/3"}), 0},
        {cnt({"1/3", "2/0", "4/1", "4/2"}, true), 4, 3, cnt({"1/4", "2/0", "4/1", "4/2", "4/3"}, true).chopped(1), 0},
        {cnt({"1/1", "12/7"}), 14, 0, cnt({"1/2", "12/7", "14/0"}), 0},
        {cnt({"1/0"}), 14, 0, cnt({"1/1", "14/0"}), 0},
        // A known type outside the parsed ones still counts; an unknown one is reported and kept.
        {cnt({"1/2", "20/9", "50/30"}), 10, 10, cnt({"1/3", "20/9", "50/30", "10/10"}), 1},
        // The count follows the entries actually listed, not a wrong stored count.
        {cnt({"1/7", "2/0", "4/1"}), 4, 2, cnt({"1/3", "2/0", "4/1", "4/2"}), 0},
    };
    for (const Case& c : cases) {
        // The callback formats the new IDC, here with no leading zeros.
        const auto result = contentFieldWithNewEntry(c.before, c.type, [](std::int32_t idc) { return QByteArray::number(idc); });
        ASSERT_TRUE(result);
        EXPECT_EQ(result->idc, c.idc);
        EXPECT_EQ(result->cnt, c.after) << c.before.toStdString();
        EXPECT_EQ(result->messages.size(), c.messages);
    }
}

TEST(ContentField, ListsPairsAsTheParseReadsThem)
{
    // Pairs compare as numbers, so 2/00 matches IDC 0 and 04/2 matches type 4.
    const QByteArray field = cnt({"1/3", "2/00", "4/01", "04/2"});
    EXPECT_TRUE(contentFieldLists(field, 2, 0));
    EXPECT_TRUE(contentFieldLists(field, 4, 1));
    EXPECT_TRUE(contentFieldLists(field, 4, 2));
    EXPECT_FALSE(contentFieldLists(field, 4, 3));
    EXPECT_FALSE(contentFieldLists(field, 10, 1));
    EXPECT_FALSE(contentFieldLists(QByteArray(), 4, 1));
}

TEST(ContentField, IdcChangeRewritesOnlyThatItem)
{
    // Only the type-10 IDC-2 item changes; the other items, leading zeros included, are copied as
    // stored, and a pair not listed gives no result.
    const QByteArray field = cnt({"1/3", "2/00", "10/01", "10/02"});
    EXPECT_EQ(contentFieldWithIdcChanged(field, 10, 2, "07"), cnt({"1/3", "2/00", "10/01", "10/07"}));
    EXPECT_FALSE(contentFieldWithIdcChanged(field, 10, 5, "07"));
}

}  // namespace
