/*
 * Builds small transaction files in memory for tests, byte for byte. append and appendBe write
 * text and big-endian integers. fingerprintRecord and signatureRecord write binary records whose
 * first four bytes give their total length. taggedRecord writes tagged fields with a LEN that
 * counts itself. transaction puts a Type-1 record first, listing each BuiltRecord's type and idc
 * in order, then copies every record's bytes after it in the same order.
 */
#pragma once
// Small transaction files built in code, each showing one case: a Type-1 record listing the
// records that follow, binary records with their fixed headers, tagged records with field 999.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace record_library::testing_support {

using ByteVector = std::vector<std::uint8_t>;

// type and idc are used only for the Type-1 listing that transaction writes; bytes are copied
// unchanged after it.
struct BuiltRecord {
    int type = 0;
    std::string idc;  // as listed in the Type-1 content field
    ByteVector bytes;
};

// Copies the characters only, with no terminator and no separator.
inline void append(ByteVector& out, const std::string& text) { out.insert(out.end(), text.begin(), text.end()); }

// Writes the low width bytes of value, most significant first: value 22 with width 4 gives 00 00
// 00 16. Bits above width times 8 are dropped.
inline void appendBe(ByteVector& out, std::uint64_t value, int width)
{
    for (int i = width - 1; i >= 0; --i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Types 3 to 6: 18-byte header.
inline BuiltRecord fingerprintRecord(int type, int idc, int width, int height, int gca, const ByteVector& data)
{
    ByteVector bytes;
    // LEN counts the header and the data, so four data bytes give 22.
    appendBe(bytes, 18 + data.size(), 4);
    // Only the low byte of idc is written, while the returned idc text keeps the full number.
    bytes.push_back(static_cast<std::uint8_t>(idc));
    bytes.push_back(1);  // IMP
    bytes.insert(bytes.end(), {1, 255, 255, 255, 255, 255});
    bytes.push_back(0);  // ISR
    appendBe(bytes, static_cast<std::uint64_t>(width), 2);
    appendBe(bytes, static_cast<std::uint64_t>(height), 2);
    bytes.push_back(static_cast<std::uint8_t>(gca));
    bytes.insert(bytes.end(), data.begin(), data.end());
    // The IDC goes back as decimal text so that transaction lists it as the record's IDC.
    return {type, std::to_string(idc), bytes};
}

// Type 8: 12-byte header.
inline BuiltRecord signatureRecord(int idc, int width, int height, int srt, const ByteVector& data)
{
    ByteVector bytes;
    // LEN counts the 12-byte header plus the data.
    appendBe(bytes, 12 + data.size(), 4);
    bytes.push_back(static_cast<std::uint8_t>(idc));
    bytes.push_back(0);  // SIG
    bytes.push_back(static_cast<std::uint8_t>(srt));
    bytes.push_back(1);  // ISR
    appendBe(bytes, static_cast<std::uint64_t>(width), 2);
    appendBe(bytes, static_cast<std::uint64_t>(height), 2);
    bytes.insert(bytes.end(), data.begin(), data.end());
    return {8, std::to_string(idc), bytes};
}

// A tagged record: "T.001" LEN, "T.002" IDC, the given fields, then "T.999" with the data.
inline BuiltRecord taggedRecord(int type, const std::string& idc, const std::vector<std::pair<int, std::string>>& fields,
                                const ByteVector* data)
{
    // tag pads the field number to three digits, so type 14 and field 6 give "14.006:".
    const std::string prefix = std::to_string(type) + ".";
    auto tag = [&](int field) {
        std::string number = std::to_string(field);
        number.insert(0, 3 - number.size(), '0');
        return prefix + number + ":";
    };
    ByteVector rest;
    // The IDC field comes first with no separator before it; every later field is preceded by
    // 0x1D.
    append(rest, tag(2) + idc);
    for (const auto& [field, value] : fields) {
        rest.push_back(0x1D);
        append(rest, tag(field) + value);
    }
    // A null data pointer leaves out field 999. Otherwise the bytes follow its tag unchanged and
    // may be binary.
    if (data) {
        rest.push_back(0x1D);
        append(rest, tag(999));
        rest.insert(rest.end(), data->begin(), data->end());
    }
    // 0x1C ends the record and is counted in LEN.
    rest.push_back(0x1C);
    // LEN counts its own digits.
    const std::string len_tag = tag(1);
    // The length so far is the LEN tag, the 0x1D after its value and the rest, but not LEN's own
    // digits.
    std::size_t length = len_tag.size() + 1 + rest.size();
    std::size_t digits = 1;
    // The loop finds the digit count d for which length plus d has d digits. For a length of 98, d
    // of 1 gives 99 and d of 2 gives 100, which do not fit; d of 3 gives 101, so LEN is 101.
    while (std::to_string(length + digits).size() != digits)
        ++digits;
    length += digits;
    ByteVector bytes;
    append(bytes, len_tag + std::to_string(length));
    bytes.push_back(0x1D);
    bytes.insert(bytes.end(), rest.begin(), rest.end());
    return {type, idc, bytes};
}

// The Type-1 record listing the records, then the records.
inline ByteVector transaction(const std::vector<BuiltRecord>& records)
{
    ByteVector cnt;
    // CNT starts with "1" and the number of records, then one item per record of type and idc.
    // 0x1E separates the items and 0x1F separates the parts of an item: two records give
    // 1␟2␞4␟3␞14␟3.
    append(cnt, "1");
    cnt.push_back(0x1F);
    append(cnt, std::to_string(records.size()));
    for (const auto& record : records) {
        cnt.push_back(0x1E);
        append(cnt, std::to_string(record.type));
        cnt.push_back(0x1F);
        append(cnt, record.idc);
    }
    ByteVector rest;
    // Field 2 is always "0300"; only the CNT field depends on the records.
    append(rest, "1.002:0300");
    rest.push_back(0x1D);
    append(rest, "1.003:");
    rest.insert(rest.end(), cnt.begin(), cnt.end());
    rest.push_back(0x1C);
    // LEN counts its own digits in the same way as in taggedRecord.
    std::size_t length = std::string("1.001:").size() + 1 + rest.size();
    std::size_t digits = 1;
    while (std::to_string(length + digits).size() != digits)
        ++digits;
    length += digits;
    ByteVector bytes;
    append(bytes, "1.001:" + std::to_string(length));
    bytes.push_back(0x1D);
    bytes.insert(bytes.end(), rest.begin(), rest.end());
    // Records follow in list order, which is the order CNT gives.
    for (const auto& record : records)
        bytes.insert(bytes.end(), record.bytes.begin(), record.bytes.end());
    return bytes;
}

}  // namespace record_library::testing_support
