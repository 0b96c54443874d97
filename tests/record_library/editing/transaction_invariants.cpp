/*
 * Checks a transaction's bytes against its structural rules without relying on the library's
 * parser. checkTaggedRecord walks one tagged record tag by tag and returns its LEN and field
 * offsets. checkTransactionBytes runs it on the Type-1 record at offset 0, splits the content
 * field 1.003 into (type, IDC) entries, and then walks the listed records in order from the end of
 * Type-1. Binary records are read by their header and tagged records by checkTaggedRecord, until
 * the records must end exactly at the file's end. The first failure stops the walk and becomes the
 * returned message. checkLoadedTransaction applies this to the library's buffer and then reparses
 * a copy through freshParseMessages.
 */
#include "transaction_invariants.h"

#include "record_library/model/record_types.h"

#include <charconv>
#include <optional>

namespace editing_test {

namespace {

// ANSI/NIST separators: FS ends a record, GS a field, RS a subfield and US an item.
constexpr std::uint8_t FS = 0x1C;
constexpr std::uint8_t GS = 0x1D;
constexpr std::uint8_t RS = 0x1E;
constexpr std::uint8_t US = 0x1F;

// Unsigned decimal only. Empty input, any non-digit (including a sign) or more than 18 digits
// gives nullopt; 18 digits always fit in int64_t, so value cannot overflow. "00" gives 0, so
// padded IDCs compare equal to unpadded ones.
std::optional<std::int64_t> number(std::span<const std::uint8_t> digits)
{
    if (digits.empty() || digits.size() > 18)
        return std::nullopt;
    std::int64_t value = 0;
    for (std::uint8_t c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// 0 for a tagged record (and for a number that is no record type).
std::int64_t binaryHeaderSize(std::int64_t type)
{
    // The range check keeps out-of-range numbers from reaching recordTypeFacts; they count as
    // tagged types.
    const auto* facts = type >= 0 && type <= 99 ? record_library::recordTypeFacts(static_cast<std::int32_t>(type)) : nullptr;
    return facts ? facts->binary_header_size : 0;
}

bool isBinaryType(std::int64_t type) { return binaryHeaderSize(type) != 0; }

struct TaggedField {
    std::int64_t number = 0;
    std::int64_t value_start = 0;
    // value_start is the byte after the colon.
    std::int64_t value_end = 0;  // the separator's offset
};

// Walks the tagged record of the given type at start, which must end with FS exactly at its LEN.
std::string checkTaggedRecord(std::span<const std::uint8_t> bytes, std::int64_t type, std::int64_t start,
                              std::int64_t& length, std::vector<TaggedField>& fields)
{
    const auto size = static_cast<std::int64_t>(bytes.size());
    std::int64_t pos = start;
    std::optional<std::int64_t> len;
    while (true) {
        // Tag: type "." number ":"
        std::int64_t dot = pos;
        // Accepts at most three bytes of record type before the full stop.
        while (dot < size && bytes[dot] != '.' && dot - pos < 3)
            ++dot;
        if (dot >= size || bytes[dot] != '.')
            return "tag without full stop at " + std::to_string(pos);
        const auto tag_type = number(bytes.subspan(pos, dot - pos));
        if (!tag_type || *tag_type != type)
            return "tag of another type at " + std::to_string(pos) + " in a Type-" + std::to_string(type) + " record";
        std::int64_t colon = dot + 1;
        while (colon < size && bytes[colon] != ':' && colon - dot < 12)
            ++colon;
        if (colon >= size || bytes[colon] != ':')
            return "tag without colon at " + std::to_string(pos);
        const auto field = number(bytes.subspan(dot + 1, colon - dot - 1));
        if (!field)
            return "tag without field number at " + std::to_string(pos);
        TaggedField f{*field, colon + 1, 0};
        // The first tag of every record must be field 1 (LEN).
        if (fields.empty() && *field != 1)
            return "record at " + std::to_string(start) + " does not begin with LEN";
        // The image field is not scanned for separators, because image bytes may contain GS or FS.
        // Its value ends one byte before start + LEN, at the record's final FS, and the walk stops
        // there.
        if (*field == 999) {
            if (!len)
                return "image field before LEN";
            f.value_end = start + *len - 1;
            if (f.value_end < f.value_start)
                return "LEN ends inside the image tag at " + std::to_string(start);
            fields.push_back(f);
            pos = start + *len;
            break;
        }
        std::int64_t end = f.value_start;
        // Every other field ends at its first GS or FS.
        while (end < size && bytes[end] != GS && bytes[end] != FS)
            ++end;
        if (end >= size)
            return "field without separator at " + std::to_string(pos);
        f.value_end = end;
        fields.push_back(f);
        if (*field == 1) {
            // LEN is taken when field 1 is read, so later checks can rely on it not reaching past
            // the buffer.
            len = number(bytes.subspan(f.value_start, end - f.value_start));
            if (!len)
                return "LEN is no number at " + std::to_string(start);
            if (start + *len > size)
                return "LEN of the record at " + std::to_string(start) + " reaches past the end";
        }
        pos = end + 1;
        // FS after an ordinary field ends the record.
        if (bytes[end] == FS)
            break;
    }
    if (!len)
        return "record without LEN at " + std::to_string(start);
    // The walk must end exactly LEN bytes after start. For example, "14.001:43" requires the
    // record's FS at start + 42.
    if (pos - start != *len)
        return "Type-" + std::to_string(type) + " record at " + std::to_string(start) + " has LEN " +
               std::to_string(*len) + " but " + std::to_string(pos - start) + " bytes";
    if (bytes[pos - 1] != FS)
        return "record at " + std::to_string(start) + " does not end with FS";
    length = *len;
    return {};
}

}  // namespace

TransactionLayout checkTransactionBytes(std::span<const std::uint8_t> bytes)
{
    TransactionLayout layout;
    std::vector<TaggedField> type1_fields;
    std::int64_t type1_length = 0;
    if (std::string fault = checkTaggedRecord(bytes, 1, 0, type1_length, type1_fields); !fault.empty()) {
        layout.fault = "Type-1: " + fault;
        return layout;
    }
    layout.type1_length = type1_length;
    // If 1.003 occurs more than once, the last occurrence is used.
    const TaggedField* cnt = nullptr;
    for (const TaggedField& f : type1_fields) {
        if (f.number == 3)
            cnt = &f;
    }
    if (!cnt) {
        layout.fault = "no content field";
        return layout;
    }
    // Entries: subfields split by RS, items by US, digits only.
    std::vector<std::pair<std::int64_t, std::int64_t>> entries;
    std::int64_t item_start = cnt->value_start;
    // i runs one past the last byte, onto the closing separator, and treats it like an RS so that
    // the last subfield is flushed. For example, "1" US "2" RS "2" US "00" RS "4" US "01" gives
    // (1,2), (2,0) and (4,1).
    for (std::int64_t i = cnt->value_start; i <= cnt->value_end; ++i) {
        if (i < cnt->value_end && bytes[i] != RS)
            continue;
        std::int64_t us = item_start;
        while (us < i && bytes[us] != US)
            ++us;
        const auto type = number(bytes.subspan(item_start, us - item_start));
        // A subfield without a US, or with a second US, has no valid IDC and is reported.
        const auto idc = us < i ? number(bytes.subspan(us + 1, i - us - 1)) : std::nullopt;
        if (!type || !idc) {
            layout.fault = "content field entry at " + std::to_string(item_start) + " is not two numbers";
            return layout;
        }
        entries.emplace_back(*type, *idc);
        item_start = i + 1;
    }
    if (entries.empty() || entries.front().first != 1) {
        layout.fault = "content field does not begin with the Type-1 entry";
        return layout;
    }
    // The Type-1 entry's second number is the record count. It must equal the number of entries
    // that follow, so (1,2) requires exactly two more.
    if (entries.front().second != static_cast<std::int64_t>(entries.size()) - 1) {
        layout.fault = "content field counts " + std::to_string(entries.front().second) + " records but lists " +
                       std::to_string(entries.size() - 1);
        return layout;
    }
    const auto size = static_cast<std::int64_t>(bytes.size());
    // The first listed record begins right after Type-1, and each later one right after the
    // previous, so the records must tile the file in the listed order.
    std::int64_t pos = type1_length;
    for (std::size_t e = 1; e < entries.size(); ++e) {
        const auto [type, idc] = entries[e];
        ListedRecord record{type, idc, pos, 0};
        if (isBinaryType(type)) {
            if (pos + binaryHeaderSize(type) > size) {
                layout.fault = "binary header past the end at " + std::to_string(pos);
                return layout;
            }
            // Binary records start with a 4-byte big-endian length that counts the whole record.
            const std::int64_t len = (std::int64_t{bytes[pos]} << 24) | (std::int64_t{bytes[pos + 1]} << 16) |
                                     (std::int64_t{bytes[pos + 2]} << 8) | std::int64_t{bytes[pos + 3]};
            if (len < binaryHeaderSize(type) || pos + len > size) {
                layout.fault = "binary Type-" + std::to_string(type) + " LEN " + std::to_string(len) + " at " +
                               std::to_string(pos) + " does not fit";
                return layout;
            }
            // Byte 4 of a binary header holds the IDC, so an IDC above 255 can never match here.
            if (bytes[pos + 4] != idc) {
                layout.fault = "binary Type-" + std::to_string(type) + " record at " + std::to_string(pos) +
                               " has IDC byte " + std::to_string(bytes[pos + 4]) + ", content field " +
                               std::to_string(idc);
                return layout;
            }
            record.length = len;
        } else {
            std::vector<TaggedField> fields;
            std::int64_t len = 0;
            if (std::string fault = checkTaggedRecord(bytes, type, pos, len, fields); !fault.empty()) {
                layout.fault = fault;
                return layout;
            }
            // The IDC of a tagged record comes from field 2, read as a number, so "00" matches a
            // listed 0.
            std::optional<std::int64_t> record_idc;
            for (const TaggedField& f : fields) {
                if (f.number == 2)
                    record_idc = number(bytes.subspan(f.value_start, f.value_end - f.value_start));
            }
            if (!record_idc || *record_idc != idc) {
                layout.fault = "Type-" + std::to_string(type) + " record at " + std::to_string(pos) +
                               " has an IDC other than its content field entry " + std::to_string(idc);
                return layout;
            }
            record.length = len;
        }
        layout.records.push_back(record);
        pos += record.length;
    }
    // Bytes left over after the last listed record, or a shortfall, are reported. The records
    // found so far stay in layout.records.
    if (pos != size)
        layout.fault = "records end at " + std::to_string(pos) + " but the file has " + std::to_string(size) + " bytes";
    return layout;
}

}  // namespace editing_test

#include "record_library/model/record_library.h"

namespace editing_test {

std::vector<std::string> freshParseMessages(std::span<const std::uint8_t> bytes)
{
    using namespace record_library;
    std::vector<std::string> reported;
    setLibraryErrorSink([&reported](const QString& text) { reported.push_back(text.toStdString()); });
    const std::vector<std::uint8_t> copy(bytes.begin(), bytes.end());
    // A failed load with no message still yields one entry, so a caller that only tests for
    // emptiness sees the failure.
    if (loadNistBuffer(copy) != 1 && reported.empty())
        reported.push_back("the bytes were not loaded");
    setLibraryErrorSink(nullptr);
    return reported;
}

std::string checkLoadedTransaction()
{
    using namespace record_library;
    const RecordLibrary& lib = library();
    const std::vector<std::uint8_t> copy(lib.buffer.begin(), lib.buffer.begin() + lib.buffer_length);
    const TransactionLayout layout = checkTransactionBytes(copy);
    if (!layout.fault.empty())
        return layout.fault;
    // The parse is checked only once the bytes pass, and only its first message is returned.
    auto reported = freshParseMessages(copy);
    if (!reported.empty())
        return "a fresh parse reported: " + reported.front();
    return {};
}

}  // namespace editing_test
