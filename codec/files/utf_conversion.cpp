// UTF-8 / UTF-16 conversions, for names and texts that cross into UTF-16.
#include "codec/files/utf_conversion.h"

#include <cstring>
#include <vector>

namespace codec {

namespace {

constexpr std::uint32_t kReplacement = 0xFFFD;

std::vector<char16_t>& wide_name_buffer()
{
    static std::vector<char16_t> buffer;
    return buffer;
}

}  // namespace

// Reads the lead byte's count of continuation bytes, then folds six bits from each into the value:
// E2 82 AC gives 2, then 0x82, then 0x20AC, with `index` moved two bytes on so that the caller's
// loop steps past the last one.
std::uint32_t utf8_next_code_point(const std::uint8_t* source, std::size_t count, std::size_t& index)
{
    const std::uint8_t lead = source[index];
    int continuation = 0;
    std::uint32_t value = 0;
    if (lead < 0x80)
        return lead;
    if ((lead & 0xE0) == 0xC0) {
        continuation = 1;
        value = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        continuation = 2;
        value = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        continuation = 3;
        value = lead & 0x07;
    } else {
        return kReplacement;
    }
    for (int i = 0; i < continuation; ++i) {
        const std::size_t next = index + 1;
        if (next >= count || (source[next] & 0xC0) != 0x80)
            return kReplacement;  // the offending byte is decoded again as a lead byte
        index = next;
        value = (value << 6) | (source[next] & 0x3F);
    }
    // An overlong form is refused because its value would fit fewer bytes: C0 80 decodes to 0,
    // whose length is 1, not 2. Surrogate values and values past 0x10FFFF (F5 80 80 80 gives
    // 0x140000) are refused too.
    if (utf8_code_point_length(value) != continuation + 1 || (value >= 0xD800 && value <= 0xDFFF) || value >= 0x110000)
        return kReplacement;
    return value;
}

// A high surrogate followed by a low one makes one code point, D83D DE00 giving 0x1F600. A lone
// low surrogate, or a high one with no unit after it, gives U+FFFD and consumes only its own unit.
std::uint32_t utf16_next_code_point(const char16_t* source, std::size_t count, std::size_t& index)
{
    const std::uint32_t unit = source[index];
    if (unit < 0xD800 || unit > 0xDFFF)
        return unit;
    if (unit >= 0xDC00 || index + 1 >= count)
        return kReplacement;
    const std::uint32_t low = source[index + 1];
    if (low < 0xDC00 || low > 0xDFFF)
        return kReplacement;
    ++index;
    return 0x10000 + (((unit & 0x3FF) << 10) | (low & 0x3FF));
}

std::int32_t utf16_code_point_length(std::uint32_t code_point) { return code_point <= 0xFFFF ? 1 : 2; }

std::int32_t utf8_code_point_length(std::uint32_t code_point)
{
    if (code_point < 0x80)
        return 1;
    if (code_point < 0x800)
        return 2;
    if (code_point <= 0xFFFF)
        return 3;
    return 4;
}

std::int32_t utf16_put_code_point(std::uint32_t code_point, char16_t* destination, std::size_t index,
                                  std::size_t capacity)
{
    if (index >= capacity)
        return 0;
    if (code_point <= 0xFFFF) {
        destination[index] = static_cast<char16_t>(code_point);
        return 1;
    }
    // A code point above 0xFFFF needs two units, so both must fit before either is written.
    if (index + 1 >= capacity)
        return 0;
    // For 0x1F600 the offset is 0xF600: its top ten bits 0x3D give D83D, its low ten bits 0x200
    // give DE00.
    const std::uint32_t offset = code_point - 0x10000;
    destination[index] = static_cast<char16_t>(0xD800 + ((offset >> 10) & 0x3FF));
    destination[index + 1] = static_cast<char16_t>(0xDC00 + (code_point & 0x3FF));
    return 2;
}

std::int32_t utf8_put_code_point(std::uint32_t code_point, std::uint8_t* destination, std::size_t index,
                                 std::size_t capacity)
{
    // Writes the continuation bytes from the last backwards, six bits each, and puts what is left
    // in the lead. 0x20AC gives AC, then 82, then E0|2 = E2.
    const std::int32_t length = utf8_code_point_length(code_point);
    if (index + length > capacity)
        return 0;
    static constexpr std::uint8_t lead_pattern[5] = {0, 0x00, 0xC0, 0xE0, 0xF0};
    for (std::int32_t i = length - 1; i > 0; --i) {
        destination[index + i] = static_cast<std::uint8_t>(0x80 + (code_point & 0x3F));
        code_point >>= 6;
    }
    destination[index] = static_cast<std::uint8_t>(lead_pattern[length] | code_point);
    return length;
}

// Run first without a destination to size the output, then with one. `index` is advanced inside
// utf8_next_code_point, so the loop's increment moves past the bytes just consumed.
std::size_t utf8_to_utf16(const std::uint8_t* source, std::size_t count, char16_t* destination, std::size_t capacity)
{
    std::size_t total = 0;
    for (std::size_t index = 0; index < count; ++index) {
        const std::uint32_t code_point = utf8_next_code_point(source, count, index);
        if (destination)
            total += utf16_put_code_point(code_point, destination, total, capacity);
        else
            total += utf16_code_point_length(code_point);
    }
    return total;
}

std::size_t utf16_to_utf8(const char16_t* source, std::size_t count, std::uint8_t* destination, std::size_t capacity)
{
    std::size_t total = 0;
    for (std::size_t index = 0; index < count; ++index) {
        const std::uint32_t code_point = utf16_next_code_point(source, count, index);
        if (destination)
            total += utf8_put_code_point(code_point, destination, total, capacity);
        else
            total += utf8_code_point_length(code_point);
    }
    return total;
}

const char16_t* utf8_path_to_wide(const char* utf8_name)
{
    auto& buffer = wide_name_buffer();
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(utf8_name);
    // Converting the terminating zero puts a zero unit at the end of the buffer, so the result can
    // be passed as a terminated string.
    const std::size_t count = std::strlen(utf8_name) + 1;  // the terminator converts too
    // Counts the units first, fills a new vector, then swaps it in. This leaves the buffer holding
    // this name, and any pointer from an earlier call no longer valid.
    const std::size_t units = utf8_to_utf16(bytes, count, nullptr, 0);
    std::vector<char16_t> fresh(units);
    utf8_to_utf16(bytes, count, fresh.data(), units);
    buffer.swap(fresh);
    return buffer.data();
}

}  // namespace codec
