// Binary records: header fields patched where they stand (exactly their bytes), builders that
// append or replace with the old header kept, and the refusals of values that do not fit.

#include "editing_fixture.h"

namespace editing_test {
namespace {

using namespace record_library;

// Builds a binary record from whole header bytes and an image. The first four header entries are
// placeholders that get overwritten with the total length, big-endian. For the 18-byte Type-4
// header and an image of n bytes, bytes 0 to 3 become 18 + n, so LEN counts the header and the
// image.
std::string binaryRecord(std::initializer_list<int> header, const std::string& image)
{
    std::string record;
    for (int byte : header)
        record += static_cast<char>(byte);
    const std::size_t len = record.size() + image.size();
    record[0] = static_cast<char>(len >> 24);
    record[1] = static_cast<char>(len >> 16);
    record[2] = static_cast<char>(len >> 8);
    record[3] = static_cast<char>(len);
    return record + image;
}

const std::string kImage = "\x1c\x1d image \x00\xff bytes";

// Type-4 IDC 1: IMP 3, FGP 2 then 255s, ISR 1, 500 x 600, GCA 1. Type-7 IDC 2, Type-8 IDC 3.
std::string sampleFile()
{
    // Offsets the setter cases rely on: Type-4 has IDC at 4, IMP 5, FGP 6 to 11, ISR 12, HLL 13 to
    // 14 (0x01F4 = 500), VLL 15 to 16 (0x0258 = 600) and GCA 17. Type-7 has PCN at 7 to 16, IMR 17
    // to 27, field 7 at 28 to 29 (256) and GCA 32. Type-8 has SRT at 6 and field 7 at 10 to 11
    // (64).
    return type1Record({{4, 1}, {7, 2}, {8, 3}}) +
           binaryRecord({0, 0, 0, 0, 1, 3, 2, 255, 255, 255, 255, 255, 1, 0x01, 0xF4, 0x02, 0x58, 1}, kImage) +
           binaryRecord({0, 0, 0, 0, 2, 4, 5, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x00,
                         0x00, 0x80, 2},
                        kImage) +
           binaryRecord({0, 0, 0, 0, 3, 0, 1, 2, 0x02, 0x00, 0x00, 0x40}, kImage);
}

class BinaryRecordTest : public EditingTest {
protected:
    void SetUp() override
    {
        EditingTest::SetUp();
        file = sampleFile();
        loadText(file);
        // These offsets repeat the layout of sampleFile: the same Type-1 record, then an 18-byte
        // Type-4 header and a 33-byte Type-7 header, each followed by kImage.
        type4_start = type1Record({{4, 1}, {7, 2}, {8, 3}}).size();
        type7_start = type4_start + 18 + kImage.size();
        type8_start = type7_start + 33 + kImage.size();
    }
    std::string file;
    std::size_t type4_start = 0;
    std::size_t type7_start = 0;
    std::size_t type8_start = 0;
};

TEST_F(BinaryRecordTest, SettersChangeExactlyTheirBytesAndTheShownValues)
{
    // offset counts from the record's first byte. new_bytes is all the edit may change there, and
    // grid_row is the row of the record's field grid that shows the field.
    struct Case {
        int type;
        int idc;
        int number;
        const char* name;
        const char* value;
        std::size_t offset;  // in the record
        std::string new_bytes;
        int grid_row;
        const char* shown;
    };
    // Digit fields hold one byte per digit, padded with zero bytes on the right, so IMR 12 reads
    // back as 12000000000. Two-byte fields are big-endian: 300 is 0x012C, and 0640 is taken as
    // 640, which is 0x0280. FGP fills the positions it is not given with 255.
    const Case cases[] = {
        {4, 1, 3, "", "7", 5, "\x07", 3, "7"},
        {4, 1, -1, "IMP", "255", 5, "\xff", 3, "255"},
        {4, 1, -1, "FGP3", "7", 8, "\x07", 4, "2,255,7,255,255,255"},
        {4, 1, 7, "FGP2", "9", 7, "\x09", 4, "2,9,255,255,255,255"},  // the FGP2 row comes first
        {4, 1, 3, "ISR", "0", 5, std::string(1, '\0'), 3, "0"},       // so does IMP
        {4, 1, 4, "", "1,2,3", 6, "\x01\x02\x03\xff\xff\xff", 4, "1,2,3,255,255,255"},
        {4, 1, 6, "", "0640", 13, "\x02\x80", 6, "640"},
        {4, 1, -1, "VLL", "65535", 15, "\xff\xff", 7, "65535"},
        {4, 1, -1, "GCA", "0", 17, std::string(1, '\0'), 8, "0"},
        {7, 2, -1, "PCN", "1234567890", 7, "\x01\x02\x03\x04\x05\x06\x07\x08\x09" + std::string(1, '\0'), 5,
         "1234567890"},
        {7, 2, -1, "IMR", "12", 17, "\x01\x02" + std::string(9, '\0'), 6, "12000000000"},
        {7, 2, 7, "", "300", 28, "\x01\x2c", 7, "300"},
        {7, 2, -1, "GCA", "6", 32, "\x06", 9, "6"},
        {8, 3, -1, "SRT", "1", 6, "\x01", 4, "1"},
        {8, 3, 7, "", "99", 10, std::string(1, '\0') + "\x63", 7, "99"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.value);
        // Each case starts from the unchanged sample, so its expected text differs from the file
        // only at its own offset.
        loadText(file);
        ASSERT_EQ(setRecordField(c.type, c.idc, c.number, c.name, c.value), 1) << messages.join("|").toStdString();
        std::string expected = file;
        const std::size_t start = c.type == 4 ? type4_start : c.type == 7 ? type7_start : type8_start;
        // The value keeps its size, so LEN and every other byte must stay as they were.
        expected.replace(start + c.offset, c.new_bytes.size(), c.new_bytes);
        EXPECT_EQ(text(), expected);
        const Record* record = recordAt(c.type, 0);
        // The grid must show the new text straight after the edit, before any reparse.
        EXPECT_EQ(record->field_grid.value(c.grid_row).toStdString(), c.shown);
        // The next parse shows the same text.
        parseAllRecords();
        EXPECT_EQ(recordAt(c.type, 0)->field_grid.value(c.grid_row).toStdString(), c.shown);
        expectSound();
    }
}

TEST_F(BinaryRecordTest, ValuesThatDoNotFitAreRefusedNotCut)
{
    const QString insert4 = QStringLiteral(".\r\nUnable to Insert Type4 Record");
    struct Case {
        int type;
        int number;
        const char* name;
        const char* value;
        QString message;
    };
    // Out-of-range values, non-digits, a seventh or empty FGP position are all refused with result
    // 0. A lowercase name, Type-4 field numbers 1, 2 and 9, and Type-8 field 8 name no settable
    // field.
    const Case cases[] = {
        {4, -1, "IMP", "256", "Error: Type-4 record field IMP value = 256 is not an integer from 0 to 255" + insert4},
        {4, -1, "IMP", "-1", "Error: Type-4 record field IMP value = -1 is not an integer from 0 to 255" + insert4},
        {4, 6, "", "65536", "Error: Type-4 record field HLL value = 65536 is not an integer from 0 to 65535" + insert4},
        {4, -1, "GCA", "x", "Error: Type-4 record field GCA value = x is not an integer from 0 to 255" + insert4},
        {4, -1, "ISR", "", "Error: Type-4 record field ISR value = " " is not an integer from 0 to 255" + insert4},
        {4, 4, "", "1,2,3,4,5,6,7",
         "Error: Type-4 record field FGP value = 1,2,3,4,5,6,7 is not one to six finger positions from 0 to 255" + insert4},
        {4, 4, "", "1,,3",
         "Error: Type-4 record field FGP value = 1,,3 is not one to six finger positions from 0 to 255" + insert4},
        {7, -1, "PCN", "12345678901",
         "Error: Type-7 record field PCN value = 12345678901 is not at most 10 digits.\r\nUnable to Insert Type7 Record"},
        {7, -1, "IMR", "1a", "Error: Type-7 record field IMR value = 1a is not at most 11 digits.\r\nUnable to Insert Type7 Record"},
        {4, -1, "imp", "1", "Error: Type-4 record supplied record_field_name or record_field_number is invalid"},
        {4, 1, "", "1", "Error: Type-4 record supplied record_field_name or record_field_number is invalid"},
        {4, 2, "", "1", "Error: Type-4 record supplied record_field_name or record_field_number is invalid"},
        {4, 9, "", "1", "Error: Type-4 record supplied record_field_name or record_field_number is invalid"},
        {8, 8, "", "1", "Error: Type-8 record supplied record_field_name or record_field_number is invalid"},
    };
    for (const Case& c : cases) {
        const int idc = c.type == 4 ? 1 : c.type == 7 ? 2 : 3;
        expectRefused([&] { return setRecordField(c.type, idc, c.number, c.name, c.value); }, 0, c.message);
    }
    // An IDC that is absent from the file ends with a read message, not an insert message.
    expectRefused([] { return setRecordField(4, 5, 3, {}, "1"); }, 0,
                  "Error: Type-4 record with supplied IDC (Image Designation Character) = 5 was not found in NIST "
                  "file.\r\nUnable to Read Type-4 Record");
}

TEST_F(BinaryRecordTest, BuilderAppendsUnderTheNextIdcWithTheStandardHeader)
{
    const std::string data(1000, '\x5a');
    const auto* image = reinterpret_cast<const std::uint8_t*>(data.data());
    // The sample holds IDCs 1 to 3, so the appended record gets IDC 4, and that IDC is also the
    // result.
    ASSERT_EQ(buildType4Record(-1, image, 1000, 1, 500, 600), 4);
    // LEN 0x03FA is 1018, which is 18 header bytes plus 1000 image bytes. The compression argument
    // 1 lands in GCA, 500 and 600 land in HLL and VLL, and the builder writes the IMP and FGP
    // bytes itself.
    const std::string header("\x00\x00\x03\xFA\x04\x1D\x00\xFF\xFF\xFF\xFF\xFF\x01\x01\xF4\x02\x58\x01", 18);
    EXPECT_TRUE(text().ends_with(header + data));
    // The content field gains the entry for type 4 with IDC 4, written without a leading zero.
    EXPECT_NE(text().find(std::string(1, RS) + "4" + US + "4" + GS), std::string::npos);
    expectSound();
    // Type-8 writes the SRT it is given; Type-7 its 33-byte header.
    ASSERT_EQ(buildType8Record(-1, image, 10, 1, 20, 30), 5);
    // LEN 0x16 is 22, which is 12 header bytes plus 10 image bytes. The values 20 and 30 land in
    // the last two big-endian pairs.
    EXPECT_TRUE(text().ends_with(std::string("\x00\x00\x00\x16\x05\x00\x01\x00\x00\x14\x00\x1e", 12) + data.substr(0, 10)));
    ASSERT_EQ(buildType7Record(-1, image, 0, 2, 1, 1), 6);
    // With an image length of 0 the record is its header alone, so LEN is 0x21. The argument 2
    // lands in the last byte.
    EXPECT_TRUE(text().ends_with(std::string("\x00\x00\x00\x21\x06", 5) + std::string(23, '\0') +
                                 std::string("\x00\x01\x00\x01\x02", 5)));
    expectSound();
}

TEST_F(BinaryRecordTest, ReplacingKeepsTheHeaderButItsSizeAndCompression)
{
    const std::string data = "pixels";  // 3 x 2 grey bytes
    // Replacing IDC 1 keeps IMP, FGP and ISR from the old header. HLL 3, VLL 2 and GCA 0 come from
    // the arguments, and LEN becomes 24: 18 header bytes plus 6 image bytes.
    ASSERT_EQ(insertImageRecord(4, 1, reinterpret_cast<const std::uint8_t*>(data.data()), data.size(), {}, 0, 3, 2), 1);
    const std::string header = binaryRecord({0, 0, 0, 0, 1, 3, 2, 255, 255, 255, 255, 255, 1, 0, 3, 0, 2, 0}, data);
    const std::string old_record = binaryRecord({0, 0, 0, 0, 1, 3, 2, 255, 255, 255, 255, 255, 1, 0x01, 0xF4, 0x02, 0x58, 1}, kImage);
    std::string expected = file;
    // The new record takes the old one's place, and the Type-7 and Type-8 records after it keep
    // their bytes.
    expected.replace(type4_start, old_record.size(), header);
    EXPECT_EQ(text(), expected);
    expectSound();
}

TEST_F(BinaryRecordTest, BuilderRefusalsChangeNothing)
{
    const std::string data = "x";
    const auto* image = reinterpret_cast<const std::uint8_t*>(data.data());
    // HLL and VLL must fit 0 to 65535, and the compression code must fit 0 to 255. Each builder
    // refusal returns kEditRefused.
    expectRefused([&] { return buildType4Record(-1, image, 1, 0, 70000, 1); }, kEditRefused,
                  "Error: Type-4 record HLL = 70000 does not fit in 16 bits.\r\nUnable to Insert Type4 Record");
    expectRefused([&] { return buildType5Record(-1, image, 1, 0, 1, -1); }, kEditRefused,
                  "Error: Type-5 record VLL = -1 does not fit in 16 bits.\r\nUnable to Insert Type5 Record");
    expectRefused([&] { return buildType3Record(-1, image, 1, 300, 1, 1); }, kEditRefused,
                  "Error: Type-3 record compression code = 300 does not fit in one byte.\r\nUnable to Insert Type3 Record");
    // The next IDC would be 256.
    loadText(type1Record({{10, 255}}) + taggedRecord(10, {{2, "255"}}));
    expectRefused([&] { return buildType4Record(-1, image, 1, 0, 1, 1); }, kEditRefused,
                  "Error: Type-4 record IDC (Image Designation Character) = 256 does not fit in its one-byte "
                  "field.\r\nUnable to Insert Type4 Record");
}

}  // namespace
}  // namespace editing_test
