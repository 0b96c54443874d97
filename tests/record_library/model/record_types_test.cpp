// The table of record-type facts agrees with what the readers make of every shared file and with
// the field labels of each type.

#include "library_fixture.h"
#include "shared_files_expected.h"

#include "record_library/model/grid_labels.h"
#include "record_library/model/record_types.h"

namespace record_library::testing {
namespace {

QByteArray compressionCodeText(const Record& record)
{
    if (const auto* fingerprint = dynamic_cast<const FingerprintImageRecord*>(&record))
        return fingerprint->gca;
    if (const auto* user_defined = dynamic_cast<const T_T7*>(&record))
        return user_defined->gca;
    if (const auto* signature = dynamic_cast<const T_T8*>(&record))
        return signature->srt;
    if (const auto* tagged = dynamic_cast<const TaggedImageRecord*>(&record))
        return tagged->cga;
    return {};
}

class RecordTypesOnSharedFile : public LibraryTest, public ::testing::WithParamInterface<ExpectedFile> {};

TEST_P(RecordTypesOnSharedFile, ReadersMakeWhatTheTableSays)
{
    const auto path = test_support::testdata_dir() / "ansi" / GetParam().name;
    ASSERT_EQ(readNistFile(QString::fromStdString(path.string())), 1);
    const RecordLibrary& lib = library();
    for (const RecordTypeFacts& facts : allRecordTypes()) {
        SCOPED_TRACE("Type-" + std::to_string(facts.type));
        const std::int32_t count = recordListCount(facts.type);
        if (!facts.has_record_list) {
            EXPECT_EQ(count, 0);
            continue;
        }
        EXPECT_EQ(count > 0, lib.record_present[facts.type] == 1);
        for (std::int32_t index = 0; index < count; ++index) {
            const Record& record = *recordAt(facts.type, index);
            const auto* image = dynamic_cast<const ImageRecord*>(&record);
            EXPECT_EQ(image != nullptr, facts.has_picture);
            EXPECT_EQ(dynamic_cast<const FingerprintImageRecord*>(&record) != nullptr, facts.fingerprint);
            if (image && image->image_data && facts.binary_header_size > 0) {
                EXPECT_EQ(image->image_data - lib.buffer.data() - record.record_start, facts.binary_header_size);
            }
            if (image && facts.binary_header_size == 0) {
                EXPECT_NE(dynamic_cast<const TaggedImageRecord*>(&record), nullptr);
            }
            if (facts.compression_code.mnemonic) {
                EXPECT_EQ(record.field_grid.value(facts.compression_code.field), compressionCodeText(record));
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(AllFiles, RecordTypesOnSharedFile, ::testing::ValuesIn(expectedFiles()),
                         [](const ::testing::TestParamInfo<ExpectedFile>& info) {
                             std::string name = info.param.name;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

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
