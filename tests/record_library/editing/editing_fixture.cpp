/*
 * Gives each editing test a fresh record library that collects its error reports in messages. It
 * also holds the helpers the tests build on: loading a buffer that must parse silently, copying
 * out the loaded bytes, checking the invariants after an edit, and checking that a refused edit
 * left the bytes alone and reported the expected text. It builds transaction text with correct LEN
 * values, both tagged records and a default Type-1 record in three- or two-digit tag form.
 */
#include "editing_fixture.h"

namespace editing_test {

using namespace record_library;

// The sink is set before initRecordLibrary, so anything initialisation reports lands in messages.
void EditingTest::SetUp()
{
    resetRecordLibrary();
    resetRecordEditingState();
    setLibraryErrorSink([this](const QString& text) { messages.append(text); });
    initRecordLibrary();
}

// The sink captures this, so it is removed before the fixture goes away.
void EditingTest::TearDown()
{
    setLibraryErrorSink(nullptr);
    resetRecordLibrary();
}

// messages is cleared first, so an empty list afterwards means this load reported nothing. A
// failed ASSERT here only ends the helper.
void EditingTest::loadText(const std::string& text)
{
    messages.clear();
    ASSERT_EQ(loadNistBuffer(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())), 1);
    ASSERT_TRUE(messages.isEmpty()) << messages.join(" | ").toStdString();
}

void EditingTest::loadFile(const std::string& name)
{
    const auto data = test_support::read_file(test_support::testdata_dir() / "ansi" / name);
    ASSERT_EQ(loadNistBuffer(data), 1);
}

std::vector<std::uint8_t> EditingTest::bytes() const
{
    const RecordLibrary& lib = library();
    return {lib.buffer.begin(), lib.buffer.begin() + lib.buffer_length};
}

std::string EditingTest::text() const
{
    const auto b = bytes();
    return {b.begin(), b.end()};
}

// The sink is installed again after the check, so later edits in the same test still report into
// messages.
void EditingTest::expectSound()
{
    const std::string fault = checkLoadedTransaction();
    setLibraryErrorSink([this](const QString& text) { messages.append(text); });
    EXPECT_TRUE(fault.empty()) << fault;
}

void EditingTest::expectRefused(const std::function<std::int32_t()>& edit, std::int32_t expected_result,
                                const QString& expected_message)
{
    const auto before = bytes();
    messages.clear();
    EXPECT_EQ(edit(), expected_result);
    EXPECT_EQ(bytes(), before) << "a refused edit changed the file";
    ASSERT_FALSE(messages.isEmpty()) << "nothing was reported";
    EXPECT_EQ(messages.last().toStdString(), expected_message.toStdString());
    EXPECT_EQ(library().last_library_error.toStdString(), expected_message.toStdString());
}

std::string fileTestName(const ::testing::TestParamInfo<std::string>& info)
{
    // Test parameter names may hold only letters, digits and underscores, so type-5.an2 becomes
    // type_5_an2.
    std::string name = info.param;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

std::string taggedRecord(int type, const std::vector<std::pair<int, std::string>>& fields)
{
    std::string rest;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        // Field numbers below 1000 are zero-padded to three digits, so field 7 of a Type-10 record
        // is tagged 10.007. GS separates the fields and FS ends the last one.
        rest += std::to_string(type) + "." + (fields[i].first < 10 ? "00" : fields[i].first < 100 ? "0" : "") +
                std::to_string(fields[i].first) + ":" + fields[i].second;
        rest += i + 1 == fields.size() ? FS : GS;
    }
    const std::string tag = std::to_string(type) + ".001:";
    // LEN counts its own digits, so each digit count is tried until the total has that many
    // digits. With no fields: 10.001: plus one digit plus FS is 9 bytes, a one-digit number, so
    // the record is 10.001:9 followed by FS.
    for (std::size_t digits = 1; digits < 10; ++digits) {
        const std::size_t total = tag.size() + digits + 1 + rest.size();
        if (std::to_string(total).size() == digits)
            return tag + std::to_string(total) + (fields.empty() ? FS : GS) + rest;
    }
    return {};
}

std::string type1Record(const std::vector<std::pair<int, int>>& entries, bool two_digit_tags)
{
    // The content field opens with 1 and the number of entries. Each entry is RS, the type, US and
    // the IDC padded to two digits.
    std::string cnt = "1" + std::string(1, US) + std::to_string(entries.size());
    for (const auto& [type, idc] : entries)
        cnt += RS + std::to_string(type) + US + (idc < 10 ? "0" : "") + std::to_string(idc);
    const std::vector<std::pair<int, std::string>> fields{{2, "0300"},  {3, cnt},  {4, ""},         {5, "20260101"},
                                                          {7, ""},      {8, ""},   {9, ""},          {11, "19.69"},
                                                          {12, "19.69"}};
    if (!two_digit_tags)
        return taggedRecord(1, fields);
    std::string rest;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        rest += "1." + std::string(fields[i].first < 10 ? "0" : "") + std::to_string(fields[i].first) + ":" +
                fields[i].second;
        rest += i + 1 == fields.size() ? FS : GS;
    }
    for (std::size_t digits = 1; digits < 10; ++digits) {
        const std::size_t total = 5 + digits + 1 + rest.size();
        if (std::to_string(total).size() == digits)
            return "1.01:" + std::to_string(total) + GS + rest;
    }
    return {};
}

}  // namespace editing_test
