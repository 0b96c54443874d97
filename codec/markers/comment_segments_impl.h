/*
 * Template bodies for writing NIST_COM comment segments and for adding a comment segment to a
 * stream. putc_nistcom_segments turns the caller's text into the field list, lets the callback
 * edit it, and writes it back out. add_comment_segment refuses an empty comment, asks its callback
 * for the insertion offset, then defers to insert_comment_segment.
 */
#pragma once
// Template part of comment_segments.h.

#include "codec/diagnostics.h"

#include <cstring>

namespace codec {

template <typename Combine>
std::int32_t putc_nistcom_segments(std::uint16_t comment_marker, const char* comment, Combine&& combine,
                                   std::uint8_t* buffer, std::int32_t capacity, std::int32_t& length)
{
    FetList list;
    bool separate = false;
    // A null comment leaves the list default-built and writes no second segment. Text that is not
    // NIST_COM text goes out unchanged after the merged list.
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

template <typename FindPlace>
std::int32_t add_comment_segment(std::vector<std::uint8_t>& out_data, std::int32_t& out_length,
                                 const std::uint8_t* data, std::int32_t length, std::uint16_t comment_marker,
                                 const char* comment, const char* function, FindPlace&& find_place)
{
    if (!comment || !*comment) {
        report("ERROR : %s : empty comment passed\n", function);
        return -2;
    }
    // at starts at 0, so a find_place that leaves it untouched puts the comment at the start of
    // the data.
    std::size_t at = 0;
    if (auto status = find_place(at))
        return status;
    return insert_comment_segment(out_data, out_length, data, length, at, comment_marker, comment, function);
}

}  // namespace codec
