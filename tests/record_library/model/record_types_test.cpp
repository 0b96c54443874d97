// The table of record-type facts agrees with the field labels of each type and refuses numbers
// that are no record type (the shared-file test checks it against the readers).

#include "library_fixture.h"

#include "record_library/model/grid_labels.h"
#include "record_library/model/record_types.h"

namespace record_library::testing {
namespace {

// The label tables are written independently of the table: the date field and the compression
// code must sit in the rows the table names, and no other type may label field 5 a date.
TEST(RecordTypeFacts, DateAndCompressionRowsMatchTheFieldLabels)
{
    for (const RecordTypeFacts& facts : allRecordTypes()) {
        SCOPED_TRACE("Type-" + std::to_string(facts.type));
        std::shared_ptr<const GridLabels> labels;
        if (facts.type == 1)
            labels = type1GridLabels(19);
        else if (facts.type == 9)
            labels = type9GridLabels();
        else if (facts.binary_header_size > 0)
            labels = binaryGridLabels(facts.type);
        else if (facts.has_picture)
            labels = taggedGridLabels(facts.type);
        if (!labels)
            continue;
        const bool row5_is_date = labels->descriptions[5].toLower() == "date" ||
                                  labels->descriptions[5].toLower().endsWith(" date");
        EXPECT_EQ(row5_is_date, facts.date_field == 5) << labels->descriptions[5].toStdString();
        // Type 99 leaves field 11 unlabelled; its decoder reads the code there all the same.
        const QByteArray code_label = labels->codes[static_cast<std::size_t>(facts.compression_code.field)];
        if (facts.compression_code.mnemonic && code_label != QByteArray::number(facts.compression_code.field)) {
            EXPECT_EQ(code_label, facts.compression_code.mnemonic);
        }
    }
}

// Type by type as the standard and the insertion rules give them: the low-resolution types, how
// a type spells its compression code ('n' number, 'N' name, 'e' either, '-' no code), and whether
// the library's insertion from a file and the insert dialog go on without a file.
TEST(RecordTypeFacts, ResolutionCodeSpellingAndInsertingWithoutAFile)
{
    struct Row {
        std::int32_t type;
        bool low_resolution;
        char spelling;
        bool library_without_file;
        bool dialog_without_file;
    };
    const Row rows[] = {
        {1, false, '-', false, false}, {2, false, '-', false, false}, {3, true, 'n', false, false},
        {4, false, 'n', false, false}, {5, true, 'n', false, false},  {6, false, 'n', false, false},
        {7, false, 'e', true, false},  {8, false, 'n', true, false},  {9, false, '-', true, false},
        {10, false, 'N', true, true},  {11, false, '-', true, true},  {12, false, '-', true, true},
        {13, false, 'N', true, true},  {14, false, 'N', true, true},  {15, false, 'N', true, true},
        {16, false, 'N', true, true},  {17, false, 'N', true, true},  {18, false, '-', true, true},
        {19, false, '-', true, true},  {20, false, '-', true, true},  {21, false, '-', true, true},
        {22, false, '-', true, true},  {98, false, '-', true, true},  {99, false, 'N', true, true},
    };
    ASSERT_EQ(std::size(rows), allRecordTypes().size());
    for (const Row& row : rows) {
        SCOPED_TRACE("Type-" + std::to_string(row.type));
        const RecordTypeFacts* facts = recordTypeFacts(row.type);
        ASSERT_NE(facts, nullptr);
        EXPECT_EQ(facts->low_resolution, row.low_resolution);
        char spelling = '-';
        if (facts->compression_code.mnemonic) {
            switch (facts->compression_code.spelling) {
            case CodeSpelling::number: spelling = 'n'; break;
            case CodeSpelling::name: spelling = 'N'; break;
            case CodeSpelling::number_or_name: spelling = 'e'; break;
            }
        }
        EXPECT_EQ(spelling, row.spelling);
        EXPECT_EQ(facts->library_inserts_without_file, row.library_without_file);
        EXPECT_EQ(facts->dialog_inserts_without_file, row.dialog_without_file);
    }
}

TEST(RecordTypeFacts, LookupsRefuseNumbersThatAreNoRecordType)
{
    for (std::int64_t type : {std::int64_t{0}, std::int64_t{23}, std::int64_t{97}, std::int64_t{100},
                              std::int64_t{-1}, std::int64_t{1} << 40}) {
        EXPECT_FALSE(isKnownRecordType(type)) << type;
        if (type >= INT32_MIN && type <= INT32_MAX) {
            EXPECT_EQ(recordTypeFacts(static_cast<std::int32_t>(type)), nullptr) << type;
            EXPECT_FALSE(hasRecordList(static_cast<std::int32_t>(type))) << type;
        }
    }
    for (std::int32_t type : kRecordTypes) {
        ASSERT_NE(recordTypeFacts(type), nullptr) << type;
        EXPECT_EQ(recordTypeFacts(type)->type, type);
    }
}

}  // namespace
}  // namespace record_library::testing
