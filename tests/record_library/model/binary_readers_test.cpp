// The binary image-record readers (Types 3 to 8) on hand-made records.

#include "library_fixture.h"

namespace record_library::testing {
namespace {

using BinaryReaders = LibraryTest;

// Returns four chars, most significant byte first; each cast keeps the low eight bits, so be32(22)
// is 00 00 00 16.
std::string be32(std::uint32_t v)
{
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

// A Type-3 to 6 record: LEN, IDC 1, IMP 3, FGP 2 and five 255s, ISR 0, HLL 800, VLL 600, GCA 1.
std::string fingerprintRecord(std::uint32_t len, std::size_t image_bytes)
{
    // The length 14 is needed because the literal holds zero bytes, and without it the string
    // would end at the first one. LEN is written as given, whatever image_bytes is, so tests can
    // claim more or fewer bytes than are present.
    return be32(len) + std::string("\x01\x03\x02\xff\xff\xff\xff\xff\x00\x03\x20\x02\x58\x01", 14) + std::string(image_bytes, 'i');
}

TEST_F(BinaryReaders, FingerprintHeaderFieldsAsText)
{
    // LEN 22 is the 18-byte header plus four image bytes, so the buffer holds exactly one record.
    setBuffer(fingerprintRecord(18 + 4, 4));
    ASSERT_EQ(readType4Record(), 0);
    const T_T4& r = *library().list_type4_high_resolution_grayscale_fingerprint_image.at(0);
    EXPECT_EQ(r.len, 22);
    EXPECT_EQ(r.idc, "1");
    EXPECT_EQ(r.imp, "3");
    EXPECT_EQ(r.fgp1, "2");
    EXPECT_EQ(r.fgp6, "255");
    EXPECT_EQ(r.fgp, "2,255,255,255,255,255");
    EXPECT_EQ(r.hll, "800");
    EXPECT_EQ(r.vll, "600");
    EXPECT_EQ(r.gca, "1");
    const std::vector<QByteArray> rows{"22", "1", "3", "2,255,255,255,255,255", "0", "800", "600", "1"};
    for (int row = 1; row <= 8; ++row)
        EXPECT_EQ(r.field_grid.value(row), rows[row - 1]) << row;
    // The grid reports nine rows while the eight header fields sit in rows 1 to 8.
    EXPECT_EQ(r.field_grid.rowCount(), 9);
    EXPECT_EQ(r.field_grid.code(8), "GCA");
    EXPECT_EQ(r.field_grid.description(8), "Grayscale compression algorithm");
    // image_data points into the library's buffer right after the 18-byte header.
    EXPECT_EQ(r.image_data, library().buffer.data() + 18);
    EXPECT_EQ(r.image_data_length, 4);
    EXPECT_EQ(library().current_idc, "1");
    // The cursor moves by LEN, to the end of the record.
    EXPECT_EQ(library().position_in_buffer, 22);
}

TEST_F(BinaryReaders, LargeLengthAndLengthEqualToTheHeader)
{
    // Only 18 bytes are present behind a LEN of 100000; the test checks that the large LEN is kept
    // as a number and shown as text.
    setBuffer(be32(100000) + std::string("\x07", 1) + std::string(13, '\0'));
    ASSERT_EQ(readType3Record(), 0);
    EXPECT_EQ(library().list_type3_low_resolution_grayscale_fingerprint_image.at(0)->len, 100000);
    EXPECT_EQ(library().list_type3_low_resolution_grayscale_fingerprint_image.at(0)->field_grid.value(1), "100000");

    // Reset and init give a fresh library for the second part of the test; the errors are cleared
    // by hand.
    resetRecordLibrary();
    initRecordLibrary();
    errors.clear();
    // A LEN equal to the header gives no image bytes, and the trailing "next" is left unread at
    // position 18.
    setBuffer(fingerprintRecord(18, 0) + "next");
    ASSERT_EQ(readType5Record(), 0);
    const T_T5& r = *library().list_type5_low_resolution_binary_fingerprint_image.at(0);
    EXPECT_EQ(r.image_data_length, 0);
    EXPECT_EQ(r.image_data, library().buffer.data() + 18);
    EXPECT_EQ(library().position_in_buffer, 18);
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(BinaryReaders, LastRecordPastTheEndIsCutAtTheBuffer)
{
    // LEN 1000, beginning 600 bytes before the end.
    setBuffer(fingerprintRecord(1000, 600 - 18));
    // The record claims 1000 bytes but 600 are present, so the image gets 600 − 18 = 582 bytes and
    // the record ends at the buffer.
    EXPECT_EQ(readType6Record(), 0);
    const T_T6& r = *library().list_type6_high_resolution_binary_fingerprint_image.at(0);
    EXPECT_EQ(r.image_data_length, 582);
    EXPECT_EQ(r.record_end, 600);
    EXPECT_EQ(library().position_in_buffer, 600);
    // Noted for the parse driver, which reports it once.
    EXPECT_TRUE(errors.isEmpty());
    // The note keeps where the cut record starts and the LEN it claimed.
    ASSERT_TRUE(library().cut_record);
    EXPECT_EQ(library().cut_record->record_start, 0);
    EXPECT_EQ(library().cut_record->len, 1000);
}

TEST_F(BinaryReaders, Type7ByteStrings)
{
    // Together these parts are the whole 33-byte buffer, the same as LEN, so no image bytes
    // follow.
    std::string header = be32(33) + std::string("\x02\x04\x05", 3);
    header += std::string("\x01\x0c", 2) + std::string(8, '\0');  // PCN
    header += std::string(11, '\x01');                            // IMR
    header += std::string("\x01\x00\x00\x10\x05", 5);
    setBuffer(header);
    ASSERT_EQ(readType7Record(), 0);
    const T_T7& r = *library().list_type7_user_defined_image.at(0);
    // PCN comes out as the decimal values of its bytes written one after another: 1, 12, then
    // eight zeros.
    EXPECT_EQ(r.pcn, "11200000000");
    EXPECT_EQ(r.imr, "11111111111");
    EXPECT_EQ(r.hll, "256");
    EXPECT_EQ(r.vll, "16");
    EXPECT_EQ(r.gca, "5");
    EXPECT_EQ(r.field_grid.code(5), "PCN");
    EXPECT_EQ(r.field_grid.value(5), "11200000000");
}

TEST_F(BinaryReaders, Type8Header)
{
    // LEN 14 is the 12-byte header plus "ab".
    setBuffer(be32(14) + std::string("\x03\x00\x01\x00\x00\xc8\x00\x3c", 8) + "ab");
    ASSERT_EQ(readType8Record(), 0);
    const T_T8& r = *library().list_type8_signature_image.at(0);
    EXPECT_EQ(r.idc, "3");
    EXPECT_EQ(r.srt, "1");
    EXPECT_EQ(r.hll, "200");
    EXPECT_EQ(r.vll, "60");
    EXPECT_EQ(r.image_data_length, 2);
    EXPECT_EQ(r.field_grid.rowCount(), 8);
}

// A header cut by the end of the buffer is noted for the parse driver (LEN with it when its four
// bytes are there); a LEN shorter than the header is reported. Neither makes an object.
TEST_F(BinaryReaders, ShortHeaderOrLengthIsReportedWithoutAnObject)
{
    // A result of 2 goes with a cut header that is only noted; a result of 1 goes with a reported
    // LEN shorter than the header.
    struct Case {
        std::int32_t (*reader)();
        std::string bytes;
        std::int32_t result;
        const char* message;    // nullptr: noted as cut
        std::int64_t cut_len;   // what the note holds
    };
    // The first two cases have LEN readable but too few header bytes; the third has only two
    // bytes, so no LEN is read and the note holds −1.
    const Case cases[] = {
        {readType4Record, be32(18) + "abc", 2, nullptr, 18},
        {readType7Record, fingerprintRecord(40, 0), 2, nullptr, 40},
        {readType8Record, std::string("\x00\x00", 2), 2, nullptr, -1},
        {readType4Record, fingerprintRecord(0, 10), 1, "Error: Type-4 record length (LEN) = 0 is smaller than its 18-byte header.", 0},
        {readType8Record, fingerprintRecord(11, 10), 1, "Error: Type-8 record length (LEN) = 11 is smaller than its 12-byte header.", 0},
    };
    for (const Case& c : cases) {
        errors.clear();
        // The note is cleared before each case so that one left from an earlier case cannot pass
        // the check.
        library().cut_record.reset();
        setBuffer(c.bytes);
        EXPECT_EQ(c.reader(), c.result) << c.bytes.size();
        EXPECT_EQ(errors, c.message ? QStringList{c.message} : QStringList{});
        EXPECT_EQ(library().cut_record.has_value(), c.message == nullptr);
        if (!c.message && library().cut_record) {
            EXPECT_EQ(library().cut_record->len, c.cut_len);
        }
        // A failed read never moves the cursor.
        EXPECT_EQ(library().position_in_buffer, 0);
    }
    // No case leaves a record object in any list.
    for (std::int32_t type : kRecordTypes)
        EXPECT_EQ(recordListCount(type), 0);
}

TEST_F(BinaryReaders, CursorAtTheEndGivesTheBoundMessage)
{
    setBuffer("x");
    for (int type = 3; type <= 8; ++type) {
        errors.clear();
        // The cursor is put at the end of the one-byte buffer before each reader runs.
        library().position_in_buffer = 1;
        std::int32_t (*readers[])() = {readType3Record, readType4Record, readType5Record,
                                        readType6Record, readType7Record, readType8Record};
        // Index type − 3 maps Types 3 to 8 onto the six readers in order.
        EXPECT_EQ(readers[type - 3](), 2);
        EXPECT_EQ(errors, QStringList{QString("Error reading Type-%1 record: position_in_buffer >= buffer_length").arg(type)});
        EXPECT_EQ(library().position_in_buffer, 1);
    }
}

}  // namespace
}  // namespace record_library::testing
