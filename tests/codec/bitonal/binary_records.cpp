/*
 * Walks a transaction file record by record to collect its binary image records. listed_types
 * reads the types of the records that follow from the Type-1 record. binary_records then steps
 * past each one in order: Types 3 to 8 by their 4-byte big-endian length, any other type by its
 * tagged LEN. Each image is a view into file, and any impossible length empties the whole result.
 */
#include "tests/codec/bitonal/binary_records.h"

#include <cstdlib>

namespace test_support {
namespace {

// ASCII separators: GS ends a field, RS splits field 1.003 into entries, and US splits an entry
// into subfields.
constexpr std::uint8_t kGroupSeparator = 0x1D;
constexpr std::uint8_t kRecordSeparator = 0x1E;
constexpr std::uint8_t kUnitSeparator = 0x1F;

// E.g. {0x01, 0x02} gives 258; callers pass at most 4 bytes.
std::uint32_t big_endian(std::span<const std::uint8_t> bytes)
{
    std::uint32_t value = 0;
    for (auto b : bytes)
        value = (value << 8) | b;
    return value;
}

// LEN of a tagged record: the digits after the first ':'.
std::size_t tagged_length(std::span<const std::uint8_t> record)
{
    // With no ':' the digit loop starts past the end and 0 comes back, which callers treat as
    // failure; e.g. "1.001:245" gives 245.
    std::size_t i = 0;
    while (i < record.size() && record[i] != ':')
        ++i;
    std::size_t length = 0;
    for (++i; i < record.size() && record[i] >= '0' && record[i] <= '9'; ++i)
        length = length * 10 + (record[i] - '0');
    return length;
}

// Record types listed in the content field 1.003 ("1 US n RS type US idc RS ..."), Type 1 first.
std::vector<int> listed_types(std::span<const std::uint8_t> type1)
{
    const std::string text(type1.begin(), type1.end());
    const auto start = text.find("1.003:");
    if (start == std::string::npos)
        return {};
    const auto end = text.find(static_cast<char>(kGroupSeparator), start);
    // The field ends at the next GS, or at the record's end when none follows; e.g. entries "1 US
    // 3" and "4 US 0" give {1, 4}.
    const std::string field = text.substr(start + 6, end - start - 6);
    std::vector<int> types;
    std::size_t item = 0;
    while (item <= field.size()) {
        auto next = field.find(static_cast<char>(kRecordSeparator), item);
        if (next == std::string::npos)
            next = field.size();
        const std::string entry = field.substr(item, next - item);
        types.push_back(std::atoi(entry.substr(0, entry.find(static_cast<char>(kUnitSeparator))).c_str()));
        item = next + 1;
    }
    return types;
}

}  // namespace

std::vector<BinaryRecord> binary_records(std::span<const std::uint8_t> file)
{
    std::vector<BinaryRecord> found;
    const std::size_t type1_length = tagged_length(file);
    if (type1_length == 0 || type1_length > file.size())
        return {};
    const auto types = listed_types(file.first(type1_length));
    std::size_t position = type1_length;
    for (std::size_t i = 1; i < types.size(); ++i) {
        const int type = types[i];
        const auto rest = file.subspan(position);
        std::size_t length = 0;
        if (type >= 3 && type <= 8) {
            if (rest.size() < 4)
                return {};
            length = big_endian(rest.first(4));
            // Header bytes are 12 for Type 8, 33 for Type 7 and 18 for Types 3 to 6. The length
            // counts the header, so the image is the remaining length - header bytes. Type 7 keeps
            // zero sizes and compression.
            const std::size_t header = type == 8 ? 12 : type == 7 ? 33 : 18;
            if (length < header || length > rest.size())
                return {};
            BinaryRecord record;
            record.type = type;
            if (type == 8) {
                record.compression = rest[6];
                record.width = static_cast<std::int32_t>(big_endian(rest.subspan(8, 2)));
                record.height = static_cast<std::int32_t>(big_endian(rest.subspan(10, 2)));
            } else if (type != 7) {
                record.width = static_cast<std::int32_t>(big_endian(rest.subspan(13, 2)));
                record.height = static_cast<std::int32_t>(big_endian(rest.subspan(15, 2)));
                record.compression = rest[17];
            }
            record.image = rest.subspan(header, length - header);
            found.push_back(record);
        } else {
            length = tagged_length(rest);
            if (length == 0 || length > rest.size())
                return {};
        }
        position += length;
    }
    return found;
}

}  // namespace test_support
