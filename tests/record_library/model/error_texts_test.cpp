// The texts the library reports, exactly, one case per row.

#include "library_fixture.h"

#include <functional>

namespace record_library::testing {
namespace {

// The four bytes of v, most significant first: 20 gives 00 00 00 14.
std::string be32(std::uint32_t v)
{
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

// A binary record whose length field matches its size: 4 length bytes, 1 IDC byte, 13 filler bytes
// and "px" make 4+1+13+2 = 20.
std::string type4(int idc) { return be32(20) + static_cast<char>(idc) + std::string(13, '\x01') + "px"; }

// A loaded file with one Type-4 record (IDC 2), one Type-2 and one Type-9 (IDC 3, no image of its IDC).
std::string sampleFile()
{
    // The records follow the CNT entries in order: Type-2, then Type-4 with IDC 2, then Type-9,
    // whose field 2 gives IDC 3.
    return type1Record({{2, 0}, {4, 2}, {9, 3}}) + taggedRecord(2, {{2, "00"}}) + type4(2) +
           taggedRecord(9, {{2, "03"}, {4, "S"}});
}

void load(const std::string& text)
{
    // The text is parsed as a whole file, as a loaded transaction would be.
    loadNistBuffer(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

void put(const std::string& text)
{
    // The bytes are placed without parsing. The position is rewound so a single reader starts at
    // the first byte; cases that need the end of the buffer move the position afterwards.
    replaceBuffer(std::vector<std::uint8_t>(text.begin(), text.end()));
    library().position_in_buffer = 0;
}

// name becomes the test name's suffix, action raises the error, and text is the exact message
// expected.
struct ErrorCase {
    const char* name;
    std::function<void()> action;
    QString text;
};

class ErrorTexts : public LibraryTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(ErrorTexts, ReportsExactly)
{
    // An action may report several messages. Only the last one, and the stored last_library_error,
    // are compared.
    GetParam().action();
    ASSERT_FALSE(errors.isEmpty());
    EXPECT_EQ(errors.last(), GetParam().text);
    EXPECT_EQ(library().last_library_error, GetParam().text);
}

// The rows fall into four groups: lookups on the sample file, readers run directly on bytes set by
// put, whole-file loads whose structure does not fit, and low-level primitives. For Type1AtEnd the
// buffer "1." holds 2 bytes and the position is set to 2, so position and length both read 2 in
// the text.
const ErrorCase kCases[] = {
    {"NoFileLoaded", [] { getRecordCount(4); },
     "Error: NIST file is not yet created or read.\r\nPlease create or read NIST file at first."},
    {"TypeNotFound", [] { load(sampleFile()); getRecordIdc(10, 1); },
     "Error: Record Type-10 was not found in NIST file.\r\nUnable to Read Record"},
    {"IdcNotFound", [] { load(sampleFile()); getFieldValue(4, 7, 1, {}); },
     "Error: Type-4 record with supplied IDC (Image Designation Character) = 7 was not found in NIST file.\r\n"
     "Unable to Read Type-4 Record"},
    {"FieldNameNotFound", [] { load(sampleFile()); getFieldValue(4, 2, -1, "hll"); },
     "Error: Type-4 record with name hll was not found in NIST file.\r\nUnable to Read Type-4 Record"},
    {"Type1FieldNumberInvalid", [] { load(sampleFile()); getFieldValue(1, 0, 19, {}); },
     "Error: Type-1 record field number 19 is invalid.\r\nUnable to Read Type-1 Record"},
    {"Type4FieldNumberInvalid", [] { load(sampleFile()); getFieldValue(4, 2, 9, {}); },
     "Error: Type-4 record field number 9 is invalid.\r\nUnable to Read Type-4 Record"},
    {"MinutiaeWithoutImage", [] { load(sampleFile()); getRecordImageData(9, 3); },
     "Error: Type-9 record with supplied IDC (Image Designation Character) = 3 number was not found in NIST file.\r\n"
     "Unable to Read Type-9 Record"},
    {"Type1AtEnd", [] { put("1."); library().position_in_buffer = 2; readType1Record(); },
     "Error reading Type-1 record: position_in_buffer >= buffer_length\r\nposition_in_buffer = 2, buffer_length = 2"},
    {"Type14AtEnd", [] { put("x"); library().position_in_buffer = 1; readType14Record(); },
     "Error reading Type-14 record: position_in_buffer >= buffer_length"},
    {"Type8AtEnd", [] { put("x"); library().position_in_buffer = 1; readType8Record(); },
     "Error reading Type-8 record: position_in_buffer >= buffer_length"},
    {"Type9AtEnd", [] { put("x"); library().position_in_buffer = 1; readType9Record(); },
     "Error: nil pointer to Type-9 record"},
    {"Type1InvalidMessageType", [] { put("3.001:9\x1c"); readType1Record(); },
     "Error: Type-1 invalid message type = 3"},
    {"Type1InvalidTag", [] { put("1.001:20\x1d" "1.000:x\x1c"); readType1Record(); },
     "Error: Type-1 record invalid tag_tf = 0"},
    {"Type17InvalidMessageType", [] { put(taggedRecord(16, {{2, "1"}})); readType17Record(); },
     "Error: Type-17 invalid message type = 16"},
    {"Type99InvalidTag", [] { put(taggedRecord(99, {{2, "1"}, {1500, "x"}})); readType99Record(); },
     "Error: Type-99 record invalid tag_tf = 1500"},
    {"Type9InvalidTag", [] { put(taggedRecord(9, {{2, "1"}, {1000, "x"}})); readType9Record(); },
     "Type-9 record Error detected on tag_tf 1000"},
    {"UnknownRecordType", [] { load(type1Record({{33, 1}})); },
     "Error: Unknown Record Type (33) found in NIST file."},
    {"IdcMismatch", [] { load(type1Record({{4, 5}}) + type4(3)); },
     "Error: Record Type-4 Image designation character (IDC) = 3\r\ndoes not match IDC specified in\r\n"
     "Type-1 record File content (CNT) field where IDC = 5"},
    {"UnableToDecode", [] { load(type1Record({{11, 1}})); },
     "Error: unable to decode Record Type = 11, IDC = 1\r\nExiting..."},
    {"FileNotFound", [] { readNistFile("/nonexistent/quorstel/file.an2"); },
     "Error: file not found. Unable to read file:\r\n/nonexistent/quorstel/file.an2"},
    {"NextWordFailed", [] { put("abc"); nextWord({}, 5); }, "NIST extraction Error: nextWord failed."},
    {"GetTagInfoFailed", [] { put("1.001:"); library().position_in_buffer = -1; getTagInfo(library().tag_tf); },
     "NIST extraction Error: getTagInfo failed."},
};

// Each row's name becomes its test name, so names must be unique and valid gtest identifiers.
INSTANTIATE_TEST_SUITE_P(Library, ErrorTexts, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ErrorCase>& test) { return std::string(test.param.name); });

TEST_F(LibraryTest, MessagesGoToTheSinkOnlyWhileShown)
{
    // With display off, the text is still stored in last_library_error but never reaches the sink.
    // Setting it to 1 sends the next text to the sink.
    library().show_error_messages = 0;
    showLibraryError("kept, not shown");
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_EQ(library().last_library_error, "kept, not shown");
    library().show_error_messages = 1;
    showLibraryError("shown");
    EXPECT_EQ(errors, QStringList{"shown"});
}

}  // namespace
}  // namespace record_library::testing
