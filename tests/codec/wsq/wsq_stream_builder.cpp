/*
 * Takes a WSQ byte stream apart into marker segments, lets tests edit that list, and writes it
 * back with SOI and EOI added. parse keeps each segment's content after its length field. For SOB,
 * it also keeps the entropy-coded bytes up to the next real marker. bytes lays the segments out
 * again in list order. with_restart_markers collects the Huffman tables from the DHT segments as
 * they come, decodes each block's symbols and writes them again with restart markers. It also
 * inserts a DRT segment before SOF. test_picture and encode supply the streams that tests start
 * from.
 */
#include "tests/codec/wsq/wsq_stream_builder.h"

#include "codec/markers/byte_stream.h"
#include "codec/markers/huffman.h"
#include "codec/wsq/wsq.h"
#include "codec/wsq/wsq_types.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <random>
#include <stdexcept>

namespace wsq_test {

Stream Stream::parse(const std::vector<std::uint8_t>& bytes)
{
    Stream stream;
    // The scan starts after the two SOI bytes, which are checked below.
    std::size_t at = 2;
    if (bytes.size() < 4 || bytes[0] != 0xFF || bytes[1] != 0xA0)
        throw std::runtime_error("no SOI");
    for (;;) {
        if (at + 2 > bytes.size())
            throw std::runtime_error("no EOI");
        Segment segment;
        segment.marker = static_cast<std::uint16_t>(bytes[at] << 8 | bytes[at + 1]);
        at += 2;
        if (segment.marker == codec::kEoiWsq)
            return stream;
        // The length field counts its own two bytes. So the content runs from at + 2 to at +
        // length, and a length of 2 gives empty content.
        const std::size_t length = static_cast<std::size_t>(bytes[at] << 8 | bytes[at + 1]);
        segment.content.assign(bytes.begin() + static_cast<long>(at + 2), bytes.begin() + static_cast<long>(at + length));
        at += length;
        if (segment.marker == codec::kSobWsq) {
            const std::size_t start = at;
            // Coded data ends at 0xFF followed by a non-zero byte. A stuffed pair 0xFF 0x00 is
            // stepped over as two bytes.
            while (!(bytes[at] == 0xFF && bytes[at + 1] != 0x00))
                at += bytes[at] == 0xFF ? 2 : 1;
            segment.coded.assign(bytes.begin() + static_cast<long>(start), bytes.begin() + static_cast<long>(at));
        }
        stream.segments.push_back(std::move(segment));
    }
}

std::vector<std::uint8_t> Stream::bytes() const
{
    std::vector<std::uint8_t> out{0xFF, 0xA0};
    for (const auto& segment : segments) {
        out.push_back(static_cast<std::uint8_t>(segment.marker >> 8));
        out.push_back(static_cast<std::uint8_t>(segment.marker));
        // The length is recomputed from the content, so segments edited or built by tests still
        // get valid lengths. Coded bytes follow the content unchanged.
        const std::size_t length = segment.content.size() + 2;
        out.push_back(static_cast<std::uint8_t>(length >> 8));
        out.push_back(static_cast<std::uint8_t>(length));
        out.insert(out.end(), segment.content.begin(), segment.content.end());
        out.insert(out.end(), segment.coded.begin(), segment.coded.end());
    }
    out.push_back(0xFF);
    out.push_back(0xA1);
    return out;
}

std::size_t Stream::find(std::uint16_t marker, int occurrence) const
{
    // occurrence counts down at each segment with the marker. So occurrence 1 returns the index of
    // the second match, and npos comes back when there are fewer matches.
    for (std::size_t i = 0; i < segments.size(); ++i)
        if (segments[i].marker == marker && occurrence-- == 0)
            return i;
    return std::string::npos;
}

Segment comment(const std::string& text)
{
    Segment segment;
    segment.marker = codec::kComWsq;
    segment.content.assign(text.begin(), text.end());
    return segment;
}

std::vector<std::uint8_t> test_picture(std::int32_t width, std::int32_t height, std::uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x) {
            // This makes stripes three pixels wide that shift by one pixel every two rows, with 60
            // added on every other stripe. At (3, 0), 3 / 3 = 1 is odd, so the ridge is 60.
            const int ridge = ((x + y / 2) / 3) % 2 ? 60 : 0;
            // The base value is 80 plus a gradient across the row plus noise from 0 to 24. For
            // width 100 at (50, 0), that is 80 + 45 + 0 plus noise.
            const int value = 80 + (x * 90) / (width > 1 ? width : 1) + ridge + static_cast<int>(random() % 25);
            pixels[static_cast<std::size_t>(y) * width + x] = static_cast<std::uint8_t>(value > 255 ? 255 : value);
        }
    return pixels;
}

std::vector<std::uint8_t> encode(const std::vector<std::uint8_t>& pixels, std::int32_t width, std::int32_t height,
                                 double rate, const char* comment)
{
    std::vector<std::uint8_t> stream;
    std::int32_t length = 0;
    // EXPECT records a failed encode but still returns whatever stream was written.
    EXPECT_EQ(codec::wsq_encode_image(pixels.data(), width, height, rate, 500, comment, stream, length), 0);
    return stream;
}

namespace {

// Holds the 16 code counts per code length and the symbol values of one DHT table.
struct Table {
    std::array<std::uint8_t, 16> counts{};
    std::vector<std::uint8_t> values;
};

}  // namespace

Stream with_restart_markers(const Stream& stream, int interval)
{
    Stream out;
    std::map<int, Table> tables;
    for (const auto& segment : stream.segments) {
        if (segment.marker == codec::kDhtWsq) {
            Table table;
            // In a DHT segment, the first byte is the table id, the next 16 bytes are the counts
            // and the rest are the values. The values are padded to 257 entries with zeros for the
            // table builders, which receive only pointers.
            const int id = segment.content[0];
            std::copy(segment.content.begin() + 1, segment.content.begin() + 17, table.counts.begin());
            table.values.assign(segment.content.begin() + 17, segment.content.end());
            table.values.resize(257, 0);
            tables[id] = table;
        }
        // The DRT segment goes just before SOF and carries the interval as two big-endian bytes.
        if (segment.marker == codec::kSofWsq) {
            Segment restart;
            restart.marker = codec::kDrtWsq;
            restart.content = {static_cast<std::uint8_t>(interval >> 8), static_cast<std::uint8_t>(interval)};
            out.segments.push_back(restart);
        }
        if (segment.marker != codec::kSobWsq) {
            out.segments.push_back(segment);
            continue;
        }
        // A block uses the most recent DHT with its id. at() throws if no table with that id came
        // before the block.
        const Table& table = tables.at(segment.content[0]);
        std::vector<codec::HuffCode> list, by_symbol;
        std::int32_t codes = 0;
        codec::build_huffsizes(list, codes, table.counts.data(), 256);
        codec::assign_huffman_codes(list);
        codec::build_huffcode_table(by_symbol, list, codes, table.values.data(), 256);
        codec::HuffmanDecodeTable lookup;
        codec::build_huffman_decode_table(list, lookup, table.counts.data());

        std::vector<std::uint8_t> source = segment.coded;
        // The appended EOI gives the bit reader a marker to stop at after the last symbol.
        source.push_back(0xFF);  // a marker ends the data
        source.push_back(0xA1);
        codec::ByteCursor cursor(source);
        codec::WsqBitReader reader(cursor);
        std::vector<std::uint8_t> coded(segment.coded.size() * 24 + 64);  // a marker after every symbol
        codec::BitWriter writer(coded.data(), static_cast<std::int32_t>(coded.size()));
        std::vector<std::uint8_t> recoded;
        int symbols = 0, restart = 0;
        for (;;) {
            std::int32_t symbol = 0;
            std::uint16_t marker = 0;
            // The loop ends when decoding fails or returns a negative symbol, which happens at the
            // trailing marker.
            if (codec::decode_huffman_symbol(symbol, lookup, table.values.data(), reader, marker) != 0 || symbol < 0)
                break;
            // After each run of interval symbols, the writer flushes to a byte boundary and writes
            // 0xFF followed by 0xB0 to 0xB7 in turn. With interval 2, markers come before symbols
            // 3, 5, 7 and so on.
            if (symbols == interval) {
                codec::putc_flush_bits(writer);
                *writer.position++ = 0xFF;
                *writer.position++ = static_cast<std::uint8_t>(0xB0 + (restart++ % 8));
                symbols = 0;
            }
            codec::putc_bits(writer, by_symbol[static_cast<std::size_t>(symbol)].code,
                             by_symbol[static_cast<std::size_t>(symbol)].size);
            // Symbols 101, 102 and 105 carry 8 extra raw bits, and symbols 103, 104 and 106 carry
            // 16. Those bits are copied unchanged after the re-coded symbol.
            const int extra = (symbol == 101 || symbol == 102 || symbol == 105) ? 8
                              : (symbol == 103 || symbol == 104 || symbol == 106) ? 16
                                                                                  : 0;
            if (extra) {
                std::uint32_t bits = 0;
                reader.getc_nextbits_wsq(bits, marker, extra);
                codec::putc_bits(writer, bits, extra);
            }
            ++symbols;
        }
        codec::putc_flush_bits(writer);
        Segment block = segment;
        // The block keeps its header content, and its coded bytes are replaced by what the writer
        // produced up to its position.
        block.coded.assign(coded.data(), writer.position);
        out.segments.push_back(block);
    }
    return out;
}

}  // namespace wsq_test
