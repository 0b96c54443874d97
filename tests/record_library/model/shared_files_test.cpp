// Every shared transaction file parses to its end into the records its content field lists, with the
// values of the file; the queries answer for every record.

#include "library_fixture.h"
#include "shared_files_expected.h"

#include <cstring>
#include <map>

namespace record_library::testing {
namespace {

// SetUp reads the file's bytes independently and checks their size against the expected table. It
// then loads the same file through readNistFile and fails on any collected error. The bytes kept
// here are the reference that the image checks compare against.
class SharedFile : public LibraryTest, public ::testing::WithParamInterface<ExpectedFile> {
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        bytes = test_support::read_file(test_support::testdata_dir() / "ansi" / GetParam().name);
        ASSERT_EQ(static_cast<std::int64_t>(bytes.size()), GetParam().size);
        ASSERT_EQ(readNistFile(QString::fromStdString((test_support::testdata_dir() / "ansi" / GetParam().name).string())), 1);
        ASSERT_TRUE(errors.isEmpty()) << errors.join(" | ").toStdString();
    }

    // The n-th (0-based) record of each type, in file order.
    template <typename Check>
    void forEachRecord(Check&& check)
    {
        // The ordinal counts how many records of each type have been seen, giving each expected
        // record its 0-based index in its type's list. For example, Type-4, Type-4, Type-9 gives
        // indices 0, 1, 0. This only matches when the library lists records in file order.
        std::map<int, int> ordinal;
        for (const ExpectedRecord& expected : GetParam().records) {
            SCOPED_TRACE("Type-" + std::to_string(expected.type) + " IDC " + expected.idc.toStdString());
            check(expected, ordinal[expected.type]++);
        }
    }

    std::vector<std::uint8_t> bytes;
};

// Row numbers equal field numbers, so the row found is the field number of the mnemonic. Row 0 is
// skipped as the header. The function returns -1 when the mnemonic is absent. For types other than
// 1 it reads the first record's grid, so at least one record of that type must exist.
int mnemonicRow(int type, const char* code)
{
    const FieldGrid* grid = &library().type1_field_grid;
    if (type != 1)
        grid = &recordAt(type, 0)->field_grid;
    for (int row = 1; row < grid->rowCount(); ++row)
        if (grid->code(row) == code)
            return row;
    return -1;
}

TEST_P(SharedFile, Type1RecordHoldsTheFieldsOfTheFile)
{
    const ExpectedFile& file = GetParam();
    const RecordLibrary& lib = library();
    // The Type-1 record always starts at offset 0, so its end equals its length.
    EXPECT_EQ(lib.type1_record.len, file.type1_len);
    EXPECT_EQ(lib.type1_record.record_start, 0);
    EXPECT_EQ(lib.type1_record.record_end, file.type1_len);
    for (const ExpectedField& field : file.type1_fields) {
        EXPECT_EQ(lib.type1_field_grid.value(field.number), field.value) << "field 1." << field.number;
        EXPECT_EQ(lib.type1_record.field_start[field.number], field.value_start) << "field 1." << field.number;
        EXPECT_EQ(lib.type1_record.field_end[field.number], field.value_end) << "field 1." << field.number;
        // For field 1.003 (CNT), the same value and offsets are also expected in the dedicated cnt
        // members.
        if (field.number == 3) {
            EXPECT_EQ(lib.type1_record.cnt, field.value);
            EXPECT_EQ(lib.type1_record.cnt_value_start, field.value_start);
            EXPECT_EQ(lib.type1_record.cnt_value_end, field.value_end);
        }
    }
}

TEST_P(SharedFile, EveryListedRecordIsParsedWithTheValuesOfTheFile)
{
    const RecordLibrary& lib = library();
    // Record counts per type are checked before the per-record walk, so a missing record shows as
    // a count mismatch rather than only as a null pointer.
    std::map<int, int> per_type;
    for (const ExpectedRecord& expected : GetParam().records)
        ++per_type[expected.type];
    for (const auto& [type, count] : per_type)
        EXPECT_EQ(recordListCount(type), count) << "Type-" << type;

    forEachRecord([&](const ExpectedRecord& expected, int index) {
        const Record* record = recordAt(expected.type, index);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->idc, expected.idc);
        EXPECT_EQ(record->len, expected.len);
        EXPECT_EQ(record->record_start, expected.start);
        EXPECT_EQ(record->record_end, expected.start + expected.len);
        for (const ExpectedField& field : expected.fields)
            EXPECT_EQ(record->field_grid.value(field.number), field.value) << "field " << field.number;
        if (const auto* image = dynamic_cast<const ImageRecord*>(record)) {
            ASSERT_GE(expected.image_start, 0);
            // Pointer equality shows the image data points into the library's own buffer at the
            // expected offset.
            EXPECT_EQ(image->image_data, lib.buffer.data() + expected.image_start);
            EXPECT_EQ(image->image_data_length, expected.image_length);
        }
        // Field positions of tagged records, and absent fields at their insertion place.
        const FieldOffsets* starts = nullptr;
        const FieldOffsets* ends = nullptr;
        if (const auto* tagged = dynamic_cast<const TaggedImageRecord*>(record)) {
            starts = &tagged->field_start;
            ends = &tagged->field_end;
        } else if (const auto* type2 = dynamic_cast<const T_T2*>(record)) {
            starts = &type2->field_start;
            ends = &type2->field_end;
        } else if (const auto* type9 = dynamic_cast<const T_T9*>(record)) {
            starts = &type9->field_start;
            ends = &type9->field_end;
        }
        if (!starts)
            return;
        // An absent field gets start equal to end, both at the value_end of the last present field
        // before it, or 0 before the first. For example, if fields 1, 2 and 4 are present and
        // field 2 ends at 57, field 3 is 57/57. This walk needs expected.fields sorted by number.
        // Fields above 998 are not checked.
        std::int64_t insertion_place = 0;
        std::size_t next = 0;
        for (int f = 1; f <= 998; ++f) {
            if (next < expected.fields.size() && expected.fields[next].number == f) {
                EXPECT_EQ((*starts)[f], expected.fields[next].value_start) << "field " << f;
                EXPECT_EQ((*ends)[f], expected.fields[next].value_end) << "field " << f;
                insertion_place = expected.fields[next].value_end;
                ++next;
            } else {
                EXPECT_EQ((*starts)[f], insertion_place) << "absent field " << f;
                EXPECT_EQ((*ends)[f], insertion_place) << "absent field " << f;
            }
        }
    });
    // The parse must consume the whole buffer.
    EXPECT_EQ(lib.position_in_buffer, lib.buffer_length);
    for (std::int32_t type : kRecordTypes)
        EXPECT_EQ(lib.create_record_objects[type], 0);
}

TEST_P(SharedFile, QueriesAnswerForEveryRecord)
{
    std::map<int, int> per_type;
    for (const ExpectedRecord& expected : GetParam().records)
        ++per_type[expected.type];
    for (std::int32_t type : kRecordTypes)
        EXPECT_EQ(isRecordTypePresent(type), type == 1 || per_type.count(type) ? 1 : 0) << "Type-" << type;
    EXPECT_EQ(getRecordCount(1), 1);
    for (const ExpectedField& field : GetParam().type1_fields)
        EXPECT_EQ(getFieldValue(1, 0, field.number, {}), field.value);
    // Field -1 with a mnemonic looks a value up by name. Index 2 of the expected Type-1 fields is
    // taken to be field 1.003.
    EXPECT_EQ(getFieldValue(1, 0, -1, "CNT"), GetParam().type1_fields[2].value);

    forEachRecord([&](const ExpectedRecord& expected, int index) {
        const int type = expected.type;
        // Queries address records by IDC, while getRecordIdc takes a 1-based position within the
        // type.
        const int idc = expected.idc.toInt();
        EXPECT_EQ(getRecordCount(type), per_type[type]);
        EXPECT_EQ(getRecordIdc(type, index + 1), idc);
        for (const ExpectedField& field : expected.fields)
            EXPECT_EQ(getFieldValue(type, idc, field.number, {}), field.value) << "field " << field.number;
        EXPECT_EQ(getFieldValue(type, idc, -1, "LEN"), QByteArray::number(expected.len));
        EXPECT_EQ(getFieldValue(type, idc, -1, "IDC"), expected.idc);
        // Width and height by mnemonic where the type has them.
        for (const char* code : {"HLL", "VLL"}) {
            const int row = mnemonicRow(type, code);
            if (row < 0)
                continue;
            for (const ExpectedField& field : expected.fields) {
                if (field.number == row) {
                    EXPECT_EQ(getFieldValue(type, idc, -1, code), field.value) << code;
                }
            }
        }
        if (type >= 3 && type <= 6) {
            // For Types 3 to 6, the fourth expected field is taken to hold six comma-separated
            // finger positions. Each is then queried as FGP1 to FGP6.
            const QList<QByteArray> positions = expected.fields[3].value.split(',');
            for (int i = 0; i < 6; ++i)
                EXPECT_EQ(getFieldValue(type, idc, -1, "FGP" + QByteArray::number(i + 1)), positions[i]);
        }

        // The reported length must equal the text size. The listing opens with the LEN line and
        // has one CRLF per grid row except the header.
        const std::int64_t length = getRecordFieldsTextLength(type, idc);
        const auto listing = getRecordFieldsText(type, idc);
        ASSERT_TRUE(listing.has_value());
        EXPECT_EQ(listing->size(), length);
        EXPECT_TRUE(listing->startsWith("LEN," + QByteArray::number(expected.len) + "\r\n"));
        EXPECT_EQ(listing->count("\r\n"), recordAt(type, index)->field_grid.rowCount() - 1);

        if (type == 2) {
            // Type-2 carries no image, so both queries give null and 0.
            EXPECT_EQ(getRecordImageData(type, idc), nullptr);
            EXPECT_EQ(getRecordImageDataLength(type, idc), 0);
            return;
        }
        // Type 9 answers with the image of its finger: the image record of the same IDC.
        std::int64_t image_start = expected.image_start;
        std::int64_t image_length = expected.image_length;
        if (type == 9) {
            for (const ExpectedRecord& other : GetParam().records) {
                // When several records share the IDC, the last one with an image in file order
                // wins.
                if (other.type != 9 && other.idc.toInt() == idc && other.image_start >= 0) {
                    image_start = other.image_start;
                    image_length = other.image_length;
                }
            }
        }
        EXPECT_EQ(getRecordImageDataLength(type, idc), image_length);
        const std::uint8_t* image = getRecordImageData(type, idc);
        ASSERT_NE(image, nullptr);
        // The comparison is against the independently read bytes, so it checks the content itself,
        // not only the offset.
        EXPECT_EQ(std::memcmp(image, bytes.data() + image_start, static_cast<std::size_t>(image_length)), 0);
        // Successful queries leave the error text at kNoError.
        EXPECT_EQ(library().last_library_error, QString::fromLatin1(kNoError));
    });
    EXPECT_TRUE(errors.isEmpty()) << errors.join(" | ").toStdString();
}

// The table of record-type facts says what the readers make of the file.
TEST_P(SharedFile, ReadersMakeWhatTheRecordTypeTableSays)
{
    const RecordLibrary& lib = library();
    // For each table entry: types without a record list must stay empty. Presence follows the
    // count, and the image and fingerprint subclasses match the table flags. A positive binary
    // header size is the distance from the record start to the image data, and an image record
    // with a header size of 0 must be a tagged record.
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
                EXPECT_EQ(record.field_grid.value(facts.compression_code.field), compressionCodeOf(record));
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(AllFiles, SharedFile, ::testing::ValuesIn(expectedFiles()),
                         [](const ::testing::TestParamInfo<ExpectedFile>& test) {
                             // GoogleTest parameter names allow only letters, digits and
                             // underscores, so every other character of the file name becomes '_'.
                             std::string name = test.param.name;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

TEST_F(LibraryTest, StandardMinutiaeFillTheMinutiaeGrid)
{
    ASSERT_EQ(readNistFile(QString::fromStdString((test_support::testdata_dir() / "ansi" / "type-9-14-std.an2").string())), 1);
    const T_T9& record = *library().list_type9_minutiae_data.at(0);
    EXPECT_EQ(record.fmt, "S");
    EXPECT_EQ(record.min, "48");
    ASSERT_TRUE(record.minutiae_grid.has_value());
    const MinutiaeGrid& grid = *record.minutiae_grid;
    // A MIN of 48 gives 49 rows: row 0 holds the column headings, and rows 1 to 48 hold one
    // minutia each across seven columns.
    EXPECT_EQ(grid.rowCount(), 49);
    EXPECT_EQ(grid.cell(0, 0), "Index number");
    const std::vector<QByteArray> first{"001", "2195", "2030", "101", "00", "D", "033,04255,15255,15009,06005,01047,02002,02045,03"};
    const std::vector<QByteArray> last{"048", "1971", "2223", "085", "00", "D", "044,01046,01255,15004,03007,01003,02032,06030,04"};
    for (int column = 0; column < 7; ++column) {
        EXPECT_EQ(grid.cell(column, 1), first[column]) << column;
        EXPECT_EQ(grid.cell(column, 48), last[column]) << column;
    }
    // The flag records that the standard-format minutiae were parsed into the grid.
    EXPECT_EQ(library().type9_minutiae_parsed, 1);
}

TEST_F(LibraryTest, VendorFieldBlockIsShownInTheFormatRowWhileTheValueStaysTheFileBytes)
{
    ASSERT_EQ(readNistFile(QString::fromStdString((test_support::testdata_dir() / "ansi" / "type-9-13-m1.an2").string())), 1);
    const T_T9& record = *library().list_type9_minutiae_data.at(0);
    EXPECT_EQ(record.fmt, "U");
    EXPECT_EQ(record.field_grid.value(4), "U");
    // Only the displayed value gets the annotation. value(4) and the FMT query both return the
    // file's single byte "U".
    EXPECT_EQ(record.field_grid.shownValue(4), "U (M1-378)");
    EXPECT_EQ(getFieldValue(9, 1, -1, "FMT"), QByteArray("U"));
    EXPECT_FALSE(record.minutiae_grid.has_value());  // the record carries no 9.012
}

}  // namespace
}  // namespace record_library::testing
