// A file whose parse stops at a damaged record takes no edit: the parse after it would stop at the
// same place and never show what the edit made. Saving it as it is stays possible.

#include "editing_fixture.h"

#include "record_library/model/new_transaction.h"

#include <QDir>

namespace editing_test {
namespace {

using namespace record_library;

// One damaged file: the name used for its test instance, a builder that makes its bytes, and the
// record text the parse is expected to stop at.
struct DamagedCase {
    const char* name;
    std::function<std::string()> file;
    const char* stopped_at;
};

// Lets gtest print a case by its name when it reports a parameter.
void PrintTo(const DamagedCase& damaged, std::ostream* out) { *out << damaged.name; }

// Reads a shared ANSI test file and drops its last cut_from_end bytes, so the last record ends
// short; cut_from_end must not exceed the file's size.
std::string sharedFileCut(const std::string& name, std::size_t cut_from_end)
{
    const auto data = test_support::read_file(test_support::testdata_dir() / "ansi" / name);
    return {data.begin(), data.end() - static_cast<std::ptrdiff_t>(cut_from_end)};
}

const DamagedCase kDamagedCases[] = {
    {"BadTagInType2",
     [] {
         std::string type2 = taggedRecord(2, {{2, "01"}, {3, "x"}});
         // Puts a letter among the tag's digits, so the parse cannot read that tag.
         type2.replace(type2.find("2.003:"), 6, "2.0x3:");
         return type1Record({{2, 1}}) + type2;
     },
     "Record Type = 2, IDC = 01"},
    {"SecondType2CutOff",
     [] {
         const std::string second = taggedRecord(2, {{2, "02"}, {3, "second"}});
         // The Type-1 record lists two Type-2 records, but the second loses its last 5 bytes, so
         // reading stops at IDC 02.
         return type1Record({{2, 1}, {2, 2}}) + taggedRecord(2, {{2, "01"}}) + second.substr(0, second.size() - 5);
     },
     "Record Type = 2, IDC = 02"},
    {"Type2LengthPastEnd",
     [] {
         std::string type2 = taggedRecord(2, {{2, "01"}, {3, "x"}});
         // Writes 99 over the first two characters after the first colon; the case expects reading
         // to stop at this Type-2 record.
         type2.replace(type2.find(':') + 1, 2, "99");
         return type1Record({{2, 1}}) + type2;
     },
     "Record Type = 2, IDC = 01"},
    {"LastType4CutOff", [] { return sharedFileCut("type-4-slaps.an2", 100); }, "Record Type = 4, IDC = 04"},
    {"LastType14CutOff", [] { return sharedFileCut("type-14-tip-eji-wsq.an2", 100); }, "Record Type = 14, IDC = 05"},
};

// Every kind of edit: tagged fields by number and by code, a new record, binary header fields, an
// image insertion.
struct EditCase {
    const char* name;
    std::function<std::int32_t()> edit;
    // The value the edit returns when refused; it differs by kind of edit, as kEdits shows.
    std::int32_t refused_result;
};

const EditCase kEdits[] = {
    {"NewType2Record", [] { return setRecordField(2, -1, 3, "", "hello"); }, kEditRefused},
    {"Type2Field", [] { return setRecordField(2, 1, 3, "", "hello"); }, kEditRefused},
    {"Type1FieldByCode", [] { return setRecordField(1, -1, -1, "DAT", "20260202"); }, 0},
    {"Type4HeaderField", [] { return setRecordField(4, 1, 3, "", "1"); }, 0},
    {"Type14Field", [] { return setRecordField(14, 1, 20, "", "left thumb"); }, 0},
    {"ImageRecordInsertion",
     [] {
         const std::uint8_t pixels[4] = {1, 2, 3, 4};
         // Four pixel bytes given as a 2 by 2 image in format NONE.
         return insertImageRecord(14, -1, pixels, 4, "NONE", -1, 2, 2);
     },
     kEditRefused},
};

class ParseStopTest : public EditingTest, public ::testing::WithParamInterface<DamagedCase> {};

TEST_P(ParseStopTest, EveryEditIsRefusedNamingTheRecordWhereReadingStopped)
{
    // The builder runs for each instance, so each case starts from fresh bytes; the load still
    // returns 1 although reading stops early.
    const std::string file = GetParam().file();
    ASSERT_EQ(loadNistBuffer(std::span(reinterpret_cast<const std::uint8_t*>(file.data()), file.size())), 1);
    ASSERT_EQ(library().parse_stopped_at.toStdString(), GetParam().stopped_at);
    const QString message = QStringLiteral("Error: NIST file could not be read to its end: reading stopped at %1.\r\n"
                                           "It cannot be edited; it can still be saved as it is.")
                                .arg(QString::fromLatin1(GetParam().stopped_at));
    // Every edit kind is tried on the same loaded file, so each refusal must leave the file as it
    // was for the next edit.
    for (const EditCase& edit : kEdits) {
        SCOPED_TRACE(edit.name);
        expectRefused(edit.edit, edit.refused_result, message);
        EXPECT_EQ(messages.size(), 1) << "one message per refused edit";
    }

    const test_support::TempDir folder;
    const QString path = QDir(QString::fromStdString(folder.path().string())).filePath("as-is.an2");
    // Saving is still allowed and must write back exactly the bytes that were loaded, damage
    // included.
    EXPECT_EQ(saveNistFile(path), 1) << library().last_library_error.toStdString();
    const auto saved = test_support::read_file(path.toStdString());
    EXPECT_EQ(std::string(saved.begin(), saved.end()), file);
}

// One instance per damaged file, named after its case so a failure shows which file.
INSTANTIATE_TEST_SUITE_P(DamagedFiles, ParseStopTest, ::testing::ValuesIn(kDamagedCases),
                         [](const ::testing::TestParamInfo<DamagedCase>& param_info) { return std::string(param_info.param.name); });

// A damaged load must not leave the library refusing edits once a sound file replaces it.
TEST_F(ParseStopTest, ASoundFileLoadedAfterADamagedOneTakesEditsAgain)
{
    loadFile("type-4-slaps.an2");
    const std::string damaged = sharedFileCut("type-4-slaps.an2", 100);
    ASSERT_EQ(loadNistBuffer(std::span(reinterpret_cast<const std::uint8_t*>(damaged.data()), damaged.size())), 1);
    ASSERT_FALSE(library().parse_stopped_at.isEmpty());
    // Loading a sound file clears parse_stopped_at; the new Type-2 record then gets IDC 2, the one
    // after the IDC 1 already listed.
    loadText(type1Record({{2, 1}}) + taggedRecord(2, {{2, "01"}}));
    EXPECT_TRUE(library().parse_stopped_at.isEmpty());
    EXPECT_EQ(setRecordField(2, -1, 3, "", "hello"), 2);
    expectSound();
}

}  // namespace
}  // namespace editing_test
