#pragma once
// Template part of comment_segments.h.

#include <cstring>

namespace codec {

template <typename Combine>
std::int32_t putc_nistcom_segments(std::uint16_t comment_marker, const char* comment, Combine&& combine,
                                   std::uint8_t* buffer, std::int32_t capacity, std::int32_t& length)
{
    FetList list;
    bool separate = false;
    if (comment) {
        if (is_nistcom_text(comment, std::strlen(comment))) {
            if (auto status = string2fet(list, comment))
                return status;
        } else {
            separate = true;
        }
    }
    if (auto status = combine(list))
        return status;
    std::string text;
    if (auto status = fet2string(text, *list))
        return status;
    if (auto status = putc_comment(comment_marker, text.c_str(), static_cast<std::int32_t>(text.size()), buffer,
                                   capacity, length))
        return status;
    if (separate)
        return putc_comment(comment_marker, comment, static_cast<std::int32_t>(std::strlen(comment)), buffer, capacity,
                            length);
    return 0;
}

}  // namespace codec
