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
