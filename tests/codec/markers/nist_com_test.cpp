/*
 * Tests the comment-list tooling, built around FetList. A FetList is a list of names with optional
 * values that is parsed from text, printed back, grown, searched and edited. Builders merge image
 * attributes or special-database header fields into such a list. Further tests cover NCIC class
 * letters, comment segments and the error line written to standard error. Most cases compare the
 * list's printed text, so fet2string output is the common yardstick. The _ret forms are judged by
 * their statuses, and the plain forms by what they print to standard error.
 */
#include "codec/diagnostics.h"
#include "codec/markers/comment_segments.h"
#include "codec/markers/nist_com.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

// Prints a list through fet2string: each entry is its name, a blank and its value. Entries are
// joined by newlines with none trailing, and a missing value leaves just the blank.
std::string text_of(const codec::Fet& list)
{
    std::string text;
    codec::fet2string(text, list);
    return text;
}

TEST(NistCom, NewWsqCommentHasNineLinesInOrderInEveryLocale)
{
    // The locale is saved and then restored right after the call, so later tests keep the previous
    // numeric locale. If de_DE.UTF-8 is not installed, setlocale changes nothing and the call runs
    // in the current locale.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = previous ? previous : "C";
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");  // a decimal comma where installed
    codec::FetList list;
    ASSERT_EQ(codec::combine_wsq_nistcom(list, 500, 400, 8, 500, 1, 0.75f), 0);
    std::setlocale(LC_NUMERIC, saved.c_str());
    // The bit rate 0.75 must print as 0.750000 with a period, even under a decimal-comma locale.
    EXPECT_EQ(text_of(*list), "NIST_COM 9\nPIX_WIDTH 500\nPIX_HEIGHT 400\nPIX_DEPTH 8\nPPI 500\nLOSSY 1\n"
                              "COLORSPACE GRAY\nCOMPRESSION WSQ\nWSQ_BITRATE 0.750000");
}

TEST(NistCom, CallersEntriesKeepTheirPlacesAndLossyIsNeverUnset)
{
    codec::FetList list;
    ASSERT_EQ(codec::string2fet(list, "NIST_COM 3\nPIX_WIDTH 1\nLOSSY 1"), 0);
    // The caller's PIX_WIDTH and LOSSY keep their slots, with PIX_WIDTH overwritten to 640. New
    // names are appended, NIST_COM becomes 9, and LOSSY keeps its 1 although 0 is passed.
    ASSERT_EQ(codec::combine_wsq_nistcom(list, 640, 480, 8, 1000, 0, 2.25f), 0);
    EXPECT_EQ(text_of(*list), "NIST_COM 9\nPIX_WIDTH 640\nLOSSY 1\nPIX_HEIGHT 480\nPIX_DEPTH 8\nPPI 1000\n"
                              "COLORSPACE GRAY\nCOMPRESSION WSQ\nWSQ_BITRATE 2.250000");
    codec::FetList unset;
    codec::string2fet(unset, "LOSSY 0");
    // Here a stored LOSSY 0 gives way to the 1 passed in. lookupfet returns 1 when the name is
    // found.
    codec::combine_nistcom(unset, 1, 1, 8, 1, 1);
    std::optional<std::string> lossy;
    ASSERT_EQ(codec::lookupfet(lossy, "LOSSY", *unset), 1);
    EXPECT_EQ(lossy, "1");
}

TEST(NistCom, ParsingKeepsBlanksAndCarriageReturnsAndRefusesEmptyNames)
{
    const std::string long_name = std::string(600, 'N') + " long";
    // A line splits at its first blank or tab, and the rest of the separator run is dropped, so "A
    // two  blanks" keeps "two  blanks". A carriage return stays in the value. A repeated name
    // keeps its first slot but takes the later value. A name with nothing after its blank has no
    // value. A leading blank or a 600-character name fails with -2, while empty text gives an
    // empty list.
    struct Case {
        const char* text;
        std::int32_t status;
        std::vector<std::pair<std::string, std::optional<std::string>>> entries;
    } cases[] = {
        {"A  two  blanks", 0, {{"A", "two  blanks"}}},
        {"A 1\r\nB 2\r\n", 0, {{"A", "1\r"}, {"B", "2\r"}}},
        {"A 1\nA 2\nB 3", 0, {{"A", "2"}, {"B", "3"}}},
        {"A \nB 3", 0, {{"A", std::nullopt}, {"B", "3"}}},
        {"A\nB 3", 0, {{"A\nB", "3"}}},  // only blanks and tabs end a name
        {" leading blank", -2, {}},
        {"", 0, {}},
        {long_name.c_str(), -2, {}},
    };
    for (const auto& test : cases) {
        codec::FetList list;
        ASSERT_EQ(codec::string2fet(list, test.text), test.status) << test.text;
        if (test.status != 0)
            continue;
        ASSERT_EQ(list->count(), static_cast<std::int32_t>(test.entries.size())) << test.text;
        for (std::size_t i = 0; i < test.entries.size(); ++i) {
            EXPECT_EQ(list->names[i], test.entries[i].first);
            EXPECT_EQ(list->values[i], test.entries[i].second);
        }
    }
}

TEST(NistCom, ListGrowsByTenOrATenthAndDeletesKeepOrder)
{
    // Adding capacity+1 entries forces one growth. 6 grows by 10 to 16, 100 by 10 to 110, and 200
    // by a tenth, 20, to 220.
    for (auto [capacity, grown] : {std::pair{6, 16}, {100, 110}, {200, 220}}) {
        codec::FetList list;
        codec::allocfet_ret(list, capacity);
        for (int i = 0; i <= capacity; ++i)
            codec::updatefet_ret(("N" + std::to_string(i)).c_str(), "v", *list);
        EXPECT_EQ(list->capacity, grown);
    }
    codec::FetList list;
    codec::string2fet(list, "A 1\nB 2\nC 3");
    ASSERT_EQ(codec::deletefet_ret("A", *list), 0);
    EXPECT_EQ(text_of(*list), "B 2\nC 3");
    // An absent name makes delete and extract return -2. lookupfet instead returns 0 and leaves
    // its output as it was.
    EXPECT_EQ(codec::deletefet_ret("Z", *list), -2);
    std::optional<std::string> value{"untouched"};
    EXPECT_EQ(codec::lookupfet(value, "Z", *list), 0);
    EXPECT_EQ(value, "untouched");
    EXPECT_EQ(codec::extractfet_ret(value, "Z", *list), -2);
    codec::FetList valueless;
    codec::string2fet(valueless, "A \nB 1");
    codec::FetList again;
    // Printing a value-less entry leaves a trailing blank. Parsing that text again yields no value
    // rather than an empty string.
    ASSERT_EQ(codec::string2fet(again, text_of(*valueless).c_str()), 0);
    EXPECT_FALSE(again->values[0].has_value()) << "a value-less entry reads back without a value";
}

TEST(NistCom, NcicClassRules)
{
    // Doubled a, s and t give A, S and T, while c, d, p and x give W, and acxaa and ac1tt yield A
    // and T. 12 gives R for sequences 1 and 5 and L for 6 and 10, and 49 with sequence 11 gives R.
    // 50 and 99 give L for 2 and 3, and 50 gives R for 7. 0, 100, empty text and zz fail with -2
    // and leave the letter untouched.
    struct Case {
        const char* text;
        std::int32_t sequence;
        std::int32_t status;
        char letter;
    } cases[] = {
        {"aa", 1, 0, 'A'},   {"sr", 7, 0, 'S'},   {"tt", 3, 0, 'T'},   {"c", 1, 0, 'W'},
        {"d", 6, 0, 'W'},    {"p", 2, 0, 'W'},    {"x", 9, 0, 'W'},    {"acxaa", 1, 0, 'A'},
        {"ac1tt", 4, 0, 'T'}, {"12", 1, 0, 'R'},  {"12", 5, 0, 'R'},   {"49", 11, 0, 'R'},
        {"50", 3, 0, 'L'},   {"99", 2, 0, 'L'},   {"12", 6, 0, 'L'},   {"12", 10, 0, 'L'},
        {"50", 7, 0, 'R'},   {"0", 1, -2, '?'},   {"100", 1, -2, '?'}, {"", 1, -2, '?'},
        {"zz", 1, -2, '?'},
    };
    for (const auto& test : cases) {
        char letter = '?';
        EXPECT_EQ(codec::get_class_from_ncic_class_string(test.text, test.sequence, letter), test.status)
            << test.text << " " << test.sequence;
        EXPECT_EQ(letter, test.letter) << test.text << " " << test.sequence;
    }
}

codec::IHead head_of(const std::string& id, const char* parent = "", const char* density = "")
{
    codec::IHead head;
    // The identifier is copied with memcpy and may fill the field with no terminator, which the
    // 80-character case relies on. Parent and density go through strncpy.
    std::memcpy(head.id, id.data(), std::min(id.size(), sizeof head.id));
    std::strncpy(head.parent, parent, sizeof head.parent);
    std::strncpy(head.density, density, sizeof head.density);
    return head;
}

TEST(NistCom, SpecialDatabaseHeadersGiveTheirAttributes)
{
    // Successful cases list SD_ID first, then a HISTORY line built from the identifier, which for
    // databases 4 to 14 ends with the parent name. Class, sex and scan type follow as the database
    // provides them. Database 14 also adds PPI from the density field, and database 18 gives AGE
    // and FACE_POS in place of a class.
    struct Case {
        std::string id;
        std::int32_t database;
        std::int32_t status;
        const char* text;
    } cases[] = {
        {"f0001_01.pct W  m", 4, 0, "NIST_COM 5\nSD_ID 4\nHISTORY f0001_01.pct W p.pct\nFING_CLASS W\nSEX m"},
        {"f0000001.pct m i 03 aa", 9, 0,
         "NIST_COM 6\nSD_ID 9\nHISTORY f0000001.pct m_i_03_aa p.pct\nFING_CLASS A\nSEX m\nSCAN_TYPE i"},
        {"f0000001.pct f r 17 12", 10, 0,
         "NIST_COM 6\nSD_ID 10\nHISTORY f0000001.pct f_r_17_12 p.pct\nFING_CLASS L\nSEX f\nSCAN_TYPE r"},
        {"f0000001.pct f i 02 12", 14, 0,
         "NIST_COM 7\nPPI 500\nSD_ID 14\nHISTORY f0000001.pct f_i_02_12 p.pct\nFING_CLASS R\nSEX f\nSCAN_TYPE i"},
        {"f0000001.pct m 34", 18, 0, "NIST_COM 6\nSD_ID 18\nHISTORY f0000001.pct\nSEX m\nAGE 34\nFACE_POS f"},
        {"f0001_01.pct", 4, -2, nullptr},             // no class word
        {"f0001_01.pct W", 4, -2, nullptr},           // too short for the sex
        {"f0000001.pct m i", 10, -3, nullptr},        // no sequence number or class
        {"f0000001.pct m i 03", 9, -4, nullptr},
        {"f0000001.pct m i xx aa", 14, -4, nullptr},  // sequence number not a number
        {"f0000001.pct m i 03 0", 9, -2, nullptr},    // ridge count out of range
        {"f0000001.pct", 18, -2, nullptr},
        {"f0000001.pct m i 03 aa", 5, -2, nullptr},
        {std::string(80, 'x'), 4, -2, nullptr},       // an unterminated identifier field
    };
    for (const auto& test : cases) {
        // The list starts out holding an empty Fet, so that each failing case shows it reset to no
        // list at all.
        codec::FetList list{codec::Fet{}};
        EXPECT_EQ(codec::sd_ihead_to_nistcom(list, head_of(test.id, "p.pct", "500"), test.database), test.status)
            << test.id;
        if (!test.text) {
            EXPECT_FALSE(list.has_value()) << test.id;
            continue;
        }
        ASSERT_TRUE(list.has_value()) << test.id;
        EXPECT_EQ(text_of(*list), test.text);
    }
    char letter = 0;
    EXPECT_EQ(codec::get_sd_class("a b", 18, letter), -5);
}

TEST(CommentSegments, WriteReadAndSkip)
{
    std::vector<std::uint8_t> buffer(16);
    std::int32_t length = 0;
    ASSERT_EQ(codec::putc_comment(0xFFA8, "NIST_", 5, buffer.data(), 16, length), 0);
    // The length 0x0007 counts the five text bytes and the two length bytes, but not the marker.
    EXPECT_EQ(std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + length),
              (std::vector<std::uint8_t>{0xFF, 0xA8, 0x00, 0x07, 'N', 'I', 'S', 'T', '_'}));
    std::int32_t small = 0;
    EXPECT_EQ(codec::putc_comment(0xFFA8, "abc", 3, buffer.data(), 3, small), -33);

    const std::vector<std::uint8_t> empty{0x00, 0x02, 0x55};
    codec::ByteCursor cursor(empty);
    std::string text = "x";
    // A length of 2 means no text: the string is cleared and the cursor stops after the length
    // bytes, leaving 0x55 unread.
    ASSERT_EQ(codec::getc_comment(text, cursor), 0);
    EXPECT_EQ(text, "");
    EXPECT_EQ(cursor.position(), 2u);

    const std::vector<std::uint8_t> exact{0x00, 0x04, 'a', 'b'};
    codec::ByteCursor to_end(exact);
    EXPECT_EQ(codec::getc_skip_marker_segment(0xFFA8, to_end), -2) << "a byte must follow the skipped segment";
    const std::vector<std::uint8_t> followed{0x00, 0x04, 'a', 'b', 0xFF};
    codec::ByteCursor skip(followed);
    // A length of 4 covers the two length bytes and two text bytes, so the cursor lands on the
    // 0xFF at position 4. A length of 1, shorter than the length field itself, is refused with -2.
    EXPECT_EQ(codec::getc_skip_marker_segment(0xFFA8, skip), 0);
    EXPECT_EQ(skip.position(), 4u);
    const std::vector<std::uint8_t> wraps{0x00, 0x01, 'a'};
    codec::ByteCursor wrapped(wraps);
    EXPECT_EQ(codec::getc_skip_marker_segment(0xFFA8, wrapped), -2);
}

// The forms without a status: each case runs one operation on "A 1", "B" (no value), "C 3" and
// gives the list's text after it, the value handed out and the error line written.
TEST(NistCom, OperationsWithoutStatusWriteTheShortErrorLine)
{
    struct Case {
        const char* name;
        std::function<std::optional<std::string>(codec::FetList&)> run;
        const char* text_after;
        std::optional<std::string> value;
        const char* error_line;
    } cases[] = {
        {"extract", [](codec::FetList& l) { return codec::extractfet("C", *l); }, "A 1\nB \nC 3", "3", ""},
        {"extract without value", [](codec::FetList& l) { return codec::extractfet("B", *l); }, "A 1\nB \nC 3",
         std::nullopt, ""},
        {"extract absent", [](codec::FetList& l) { return codec::extractfet("PPI", *l); }, "A 1\nB \nC 3",
         std::nullopt, "ERROR: extractfet: PPI: not found\n"},
        {"delete first",
         [](codec::FetList& l) {
             codec::deletefet("A", *l);
             return std::optional<std::string>{};
         },
         "B \nC 3", std::nullopt, ""},
        {"delete absent",
         [](codec::FetList& l) {
             codec::deletefet("Z", *l);
             return std::optional<std::string>{};
         },
         "A 1\nB \nC 3", std::nullopt, "ERROR: deletefet: Z: Feature not found\n"},
        {"update existing",
         [](codec::FetList& l) {
             codec::updatefet("B", "2", *l);
             return std::optional<std::string>{};
         },
         "A 1\nB 2\nC 3", std::nullopt, ""},
        {"update appends",
         [](codec::FetList& l) {
             // Updating an absent name appends it even with no value, while updating an existing
             // name keeps its slot.
             codec::updatefet("D", nullptr, *l);
             codec::updatefet("A", "one", *l);
             return std::optional<std::string>{};
         },
         "A one\nB \nC 3\nD ", std::nullopt, ""},
        {"realloc keeps entries",
         [](codec::FetList& l) {
             // Raising the capacity to 500 keeps all three entries in order.
             codec::reallocfet(l, 500);
             return std::optional<std::string>{std::to_string(l->capacity)};
         },
         "A 1\nB \nC 3", "500", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh three-entry list filled to its capacity. Standard error is
        // captured around the one operation only, so just its error line is compared.
        codec::FetList list = codec::allocfet(3);
        ASSERT_TRUE(list);
        codec::updatefet("A", "1", *list);
        codec::updatefet("B", nullptr, *list);
        codec::updatefet("C", "3", *list);
        ::testing::internal::CaptureStderr();
        const auto value = c.run(list);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.error_line);
        EXPECT_EQ(text_of(*list), c.text_after);
        EXPECT_EQ(value, c.value);
    }
}

TEST(NistCom, AllocationFormsMakeAndGrowLists)
{
    // A list asked for with capacity 0 still grows to 10 on its first update, as the loop below
    // checks.
    const codec::FetList none_asked = codec::allocfet(0);
    ASSERT_TRUE(none_asked);
    EXPECT_EQ(none_asked->capacity, 0);
    // A large capacity is counted, not taken up front.
    const codec::FetList large = codec::allocfet(std::numeric_limits<std::int32_t>::max());
    ASSERT_TRUE(large);
    EXPECT_EQ(large->capacity, std::numeric_limits<std::int32_t>::max());
    codec::FetList absent;
    // reallocfet on an empty FetList creates the list with the asked capacity.
    codec::reallocfet(absent, 7);
    ASSERT_TRUE(absent);
    EXPECT_EQ(absent->capacity, 7);
    for (auto [capacity, grown] : {std::pair{0, 10}, {6, 16}, {200, 220}}) {
        codec::FetList list = codec::allocfet(capacity);
        for (int i = 0; i <= capacity; ++i)
            codec::updatefet(("N" + std::to_string(i)).c_str(), "v", *list);
        EXPECT_EQ(list->capacity, grown);
        EXPECT_EQ(list->count(), capacity + 1);
    }
}

TEST(ErrorLine, OneTwoOrThreeParts)
{
    const struct {
        const char* function;
        const char* item;
        const char* detail;
        const char* line;
    } cases[] = {
        {"f", nullptr, nullptr, "ERROR: f\n"},
        {"f", "malloc", nullptr, "ERROR: f: malloc\n"},
        {"f", "malloc", "fet", "ERROR: f: malloc: fet\n"},
    };
    for (const auto& c : cases) {
        ::testing::internal::CaptureStderr();
        // The line has one ": "-separated part for each non-null argument and ends in a newline.
        codec::write_error_line(c.function, c.item, c.detail);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.line);
    }
}

}  // namespace
