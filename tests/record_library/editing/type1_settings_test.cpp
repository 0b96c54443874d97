// The Type-1 settings as record editing reads them: the tag form of a new Type-1 field and the IDC
// of a new record. A loaded Type-1 record keeps its own tag form whatever the settings say.

#include "editing_fixture.h"

#include "record_library/model/new_transaction.h"

namespace editing_test {
namespace {

using namespace record_library;

enum class Start { NewTransaction, ThreeDigitFile, TwoDigitFile };

struct SettingsCase {
    const char* name;
    std::int32_t record_1_01;
    std::int32_t idc_double_digit;
    Start start;
    const char* new_type1_tag;   // the tag of field 1.006 (PRY), which no start holds
    const char* new_type2_idc;   // 2.002 of the first new Type-2 record (IDC 0)
    const char* new_cnt_entry;   // that record's content field entry
};

void PrintTo(const SettingsCase& settings, std::ostream* out) { *out << settings.name; }

const SettingsCase kCases[] = {
    {"DefaultsOnANewTransaction", 0, 0, Start::NewTransaction, "1.006:", "0", "2\x1f" "0"},
    {"TwoDigitTagsOnANewTransaction", 1, 0, Start::NewTransaction, "1.06:", "0", "2\x1f" "0"},
    {"DoubleDigitIdcsOnANewTransaction", 0, 1, Start::NewTransaction, "1.06:", "00", "2\x1f" "00"},
    {"BothOnANewTransaction", 1, 1, Start::NewTransaction, "1.06:", "00", "2\x1f" "00"},
    // A new file takes two-digit tags for any non-zero value; the IDC option is on only at exactly 1.
    {"ValueTwo", 2, 2, Start::NewTransaction, "1.06:", "0", "2\x1f" "0"},
    // A loaded record keeps its own tag form; the IDC option still governs what the edit writes.
    {"ThreeDigitFileUnderTwoDigitSetting", 1, 1, Start::ThreeDigitFile, "1.006:", "00", "2\x1f" "00"},
    {"TwoDigitFileUnderDefaults", 0, 0, Start::TwoDigitFile, "1.06:", "0", "2\x1f" "0"},
};

class Type1SettingsTest : public EditingTest, public ::testing::WithParamInterface<SettingsCase> {};

TEST_P(Type1SettingsTest, NewFieldsAndRecordsFollowTheSettingsAndTheStoredForm)
{
    const SettingsCase& c = GetParam();
    library().type1_record_1_01 = c.record_1_01;
    library().type1_record_1_01_IDC_double_digit = c.idc_double_digit;
    switch (c.start) {
    case Start::NewTransaction: ASSERT_EQ(createNewNistFile(QDate(2026, 1, 1)), 1); break;
    case Start::ThreeDigitFile: loadText(type1Record({})); break;
    case Start::TwoDigitFile: loadText(type1Record({}, true)); break;
    }
    const std::string before = text();
    ASSERT_EQ(before.find(".006:"), std::string::npos);
    ASSERT_EQ(before.find(".06:"), std::string::npos);

    ASSERT_EQ(setRecordField(1, -1, 6, {}, "4"), 1) << library().last_library_error.toStdString();
    EXPECT_NE(text().find(std::string(c.new_type1_tag) + "4"), std::string::npos) << text();
    // The stored tags are not rewritten.
    EXPECT_EQ(text().substr(0, 5), before.substr(0, 5));

    ASSERT_EQ(setRecordField(2, -1, 3, {}, "x"), 0);
    EXPECT_NE(text().find(std::string("2.002:") + c.new_type2_idc + GS), std::string::npos) << text();
    EXPECT_NE(text().find(std::string(1, RS) + c.new_cnt_entry + GS), std::string::npos) << text();
    expectSound();
}

INSTANTIATE_TEST_SUITE_P(Settings, Type1SettingsTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SettingsCase>& param_info) {
                             return std::string(param_info.param.name);
                         });

TEST_F(Type1SettingsTest, StoredContentEntriesKeepTheirFormUnderTheDoubleDigitOption)
{
    ASSERT_EQ(createNewNistFile(QDate(2026, 1, 1)), 1);
    ASSERT_EQ(setRecordField(2, -1, 3, {}, "x"), 0);
    const std::string stored_entry = std::string(1, RS) + "2" + US + "0";
    library().type1_record_1_01_IDC_double_digit = 1;
    ASSERT_EQ(setRecordField(2, -1, 3, {}, "y"), 1);
    EXPECT_NE(text().find(stored_entry + RS + "2" + US + "01" + GS), std::string::npos) << text();
    EXPECT_NE(text().find("2.002:0" + std::string(1, GS) + "2.003:x"), std::string::npos) << text();
    expectSound();
}

}  // namespace
}  // namespace editing_test
