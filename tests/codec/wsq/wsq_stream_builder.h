#pragma once
// Test helper: a WSQ stream taken apart into its segments and blocks so that tests can build the
// streams other encoders write (comments between blocks, tables redefined, restart markers...).

#include <cstdint>
#include <string>
#include <vector>

namespace wsq_test {

struct Segment {
    std::uint16_t marker = 0;
    std::vector<std::uint8_t> content;  // after the length field; for SOB the table id
    std::vector<std::uint8_t> coded;    // SOB only: the entropy-coded bytes that follow
};

struct Stream {
    std::vector<Segment> segments;  // between SOI and EOI

    static Stream parse(const std::vector<std::uint8_t>& bytes);
    std::vector<std::uint8_t> bytes() const;

    std::size_t find(std::uint16_t marker, int occurrence = 0) const;  // index or npos
    void insert(std::size_t index, Segment segment) { segments.insert(segments.begin() + static_cast<long>(index), std::move(segment)); }
};

Segment comment(const std::string& text);
// A gradient with texture, so that every subband carries data.
std::vector<std::uint8_t> test_picture(std::int32_t width, std::int32_t height, std::uint32_t seed = 1);
std::vector<std::uint8_t> encode(const std::vector<std::uint8_t>& pixels, std::int32_t width, std::int32_t height,
                                 double rate = 0.75, const char* comment = nullptr);
// Re-codes every block with a restart marker after each `interval` symbols and a DRT segment.
Stream with_restart_markers(const Stream& stream, int interval);

}  // namespace wsq_test
