// Every present field of every record of every shared file, set to another value and set back:
// the file returns byte for byte, and every edit in between keeps the invariants.

#include "editing_fixture.h"

#include <filesystem>

namespace editing_test {
namespace {

using namespace record_library;

struct FieldRef {
    std::int32_t record_type;
    std::int32_t idc;
    std::int32_t field;
    QByteArray name;  // binary fields go by mnemonic
};

std::vector<std::string> sharedFiles()
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(test_support::testdata_dir() / "ansi"))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class SharedFileRoundTrip : public EditingTest, public ::testing::WithParamInterface<std::string> {
protected:
    // Bytes of a tagged field's value as stored, from the positions of the last parse.
    static QByteArray storedValue(std::int64_t start, std::int64_t end)
    {
        const auto& buffer = library().buffer;
        return QByteArray(reinterpret_cast<const char*>(buffer.data() + start), end - 1 - start);
    }

    // The tagged fields (2 and above) the record holds, by number.
    template <typename Record>
    static std::vector<std::int32_t> presentFields(const Record& record, std::int32_t last)
    {
        std::vector<std::int32_t> fields;
        for (std::int32_t f = 2; f <= last; ++f) {
            if (record.field_start[f] != record.field_end[f])
                fields.push_back(f);
        }
        return fields;
    }

    // Sets the field to another value and back; the IDC follows a changed field 2.
    void roundTrip(const FieldRef& ref, const QByteArray& original, const QByteArray& other)
    {
        SCOPED_TRACE(QStringLiteral("Type-%1 IDC %2 field %3 %4")
                         .arg(ref.record_type)
                         .arg(ref.idc)
                         .arg(ref.field)
                         .arg(QString::fromLatin1(ref.name))
                         .toStdString());
        const auto before = bytes();
        messages.clear();
        // Type-2 answers with the record's IDC, 0 included; the others with 1.
        const std::int32_t refused = ref.record_type == 2 ? kEditRefused : 0;
        const std::int32_t changed = setRecordField(ref.record_type, ref.idc, ref.field, ref.name, other);
        ASSERT_NE(changed, refused) << messages.join("|").toStdString();
        if (ref.record_type > 8 || ref.record_type <= 2)
            expectSound();
        const std::int32_t idc_now = ref.field == 2 && ref.record_type != 1 ? other.toInt() : ref.idc;
        ASSERT_NE(setRecordField(ref.record_type, idc_now, ref.field, ref.name, original), refused)
            << messages.join("|").toStdString();
        EXPECT_TRUE(bytes() == before) << "not byte-identical after setting back";
        ++round_trips;
    }
    int round_trips = 0;

    static QByteArray otherValue(const QByteArray& original) { return original == "7" ? "8" : "7"; }
};

TEST_P(SharedFileRoundTrip, EveryFieldSetAndSetBackGivesTheSameBytes)
{
    loadFile(GetParam());
    const auto original_file = bytes();
    ASSERT_TRUE(checkTransactionBytes(original_file).fault.empty());
    ASSERT_TRUE(messages.isEmpty()) << "the shared file itself reports: " << messages.join("|").toStdString();
    RecordLibrary& lib = library();

    // Type-1, and its LEN across a power of ten both ways.
    for (std::int32_t f = 2; f < lib.type1_field_grid.rowCount(); ++f) {
        if (f == 3 || lib.type1_record.field_start[f] == lib.type1_record.field_end[f])
            continue;
        const QByteArray value = storedValue(lib.type1_record.field_start[f], lib.type1_record.field_end[f]);
        roundTrip({1, -1, f, {}}, value, otherValue(value));
    }
    {
        const QByteArray value = storedValue(lib.type1_record.field_start[4], lib.type1_record.field_end[4]);
        const std::int64_t next_power = lib.type1_record.len < 1000 ? 1000 : 10000;
        roundTrip({1, -1, 4, {}}, value, value + QByteArray(next_power - lib.type1_record.len + 2, 'x'));
    }

    // Tagged records: every field they hold, the IDC included.
    for (const std::int32_t type : {2, 9, 10, 13, 14, 15, 16, 17, 99}) {
        for (std::int32_t index = 0; index < recordListCount(type); ++index) {
            const Record* record = recordAt(type, index);
            const std::int32_t idc = integerOr(record->idc, 1);
            std::vector<std::int32_t> fields;
            if (const auto* t2 = dynamic_cast<const T_T2*>(record))
                fields = presentFields(*t2, 16383);
            else if (const auto* t9 = dynamic_cast<const T_T9*>(record))
                fields = presentFields(*t9, 998);
            else
                fields = presentFields(*dynamic_cast<const TaggedImageRecord*>(record), 998);
            ASSERT_FALSE(fields.empty());
            for (const std::int32_t f : fields) {
                // Positions come from the parse after the last edit.
                const Record* now = recordAt(type, index);
                QByteArray value;
                if (const auto* t2 = dynamic_cast<const T_T2*>(now))
                    value = storedValue(t2->field_start[f], t2->field_end[f]);
                else if (const auto* t9 = dynamic_cast<const T_T9*>(now))
                    value = storedValue(t9->field_start[f], t9->field_end[f]);
                else {
                    const auto* image = dynamic_cast<const TaggedImageRecord*>(now);
                    value = storedValue(image->field_start[f], image->field_end[f]);
                }
                roundTrip({type, idc, f, {}}, value, f == 2 ? QByteArray("77") : otherValue(value));
            }
        }
    }

    // Binary headers: every field of the setters' tables.
    for (const std::int32_t type : {3, 4, 5, 6, 7, 8}) {
        for (std::int32_t index = 0; index < recordListCount(type); ++index) {
            const auto* record = recordAt(type, index);
            const std::int32_t idc = integerOr(record->idc, 1);
            std::vector<const char*> names;
            if (type == 7)
                names = {"IMT", "IMD", "PCN", "IMR", "HLL", "VLL", "GCA"};
            else if (type == 8)
                names = {"SIG", "SRT", "ISR", "HLL", "VLL"};
            else
                names = {"IMP", "FGP", "FGP1", "FGP2", "FGP3", "FGP4", "FGP5", "FGP6", "ISR", "HLL", "VLL", "GCA"};
            for (const char* name : names) {
                const QByteArray value = *getFieldValue(type, idc, -1, name);
                // A byte string shows bytes above 9 as several digits: it cannot be read back.
                if ((QByteArray(name) == "PCN" && value.size() != 10) || (QByteArray(name) == "IMR" && value.size() != 11))
                    continue;
                QByteArray other = otherValue(value);
                if (QByteArray(name) == "FGP")
                    other = "1,2,3";
                roundTrip({type, idc, -1, name}, value, other);
            }
        }
    }
    EXPECT_TRUE(bytes() == original_file);
    expectSound();
    // Type-1 and Type-2 alone give more than ten in every shared file.
    EXPECT_GT(round_trips, 10);
    RecordProperty("round_trips", round_trips);
}

INSTANTIATE_TEST_SUITE_P(AllSharedFiles, SharedFileRoundTrip, ::testing::ValuesIn(sharedFiles()), fileTestName);

}  // namespace
}  // namespace editing_test
