#pragma once
// Raster files built from their headers and the data after them, for the tests of the readers'
// data bounds and the benchmark of hostile files: each builder lays out the headers of a picture
// of w x h and appends the data given.

#include <cstdint>
#include <initializer_list>

#include "tests/codec/raster/raster_test_support.h"

namespace raster_test {

// A side that makes the largest picture a reader accepts.
inline constexpr unsigned kHostileSide = 16384;

inline Bytes repeat(std::size_t count, std::initializer_list<unsigned> packet)
{
    Bytes b;
    for (std::size_t i = 0; i < count; ++i)
        for (unsigned v : packet)
            b.u8(v);
    return b;
}

// A table of `count` equal big-endian 32-bit entries.
inline Bytes be32_table(std::size_t count, std::uint32_t value)
{
    Bytes b;
    for (std::size_t i = 0; i < count; ++i)
        b.be32(value);
    return b;
}

inline Bytes tga(unsigned type, unsigned w, unsigned h, const Bytes& data)
{
    return Bytes().u8(0).u8(0).u8(type).zeros(9).le16(w).le16(h).u8(24).u8(0).bytes(data.data);
}

inline Bytes pcx(unsigned w, unsigned h, const Bytes& data)
{
    return Bytes().u8(10).u8(0).u8(1).u8(8).le16(0).le16(0).le16(w - 1).le16(h - 1).zeros(53).u8(1).le16(w).zeros(60)
        .bytes(data.data);
}

// A ByteRun1 ILBM of `planes` bit-planes, with a mask plane in the body when masking is 1.
inline Bytes ilbm_of_planes(unsigned planes, unsigned masking, unsigned w, unsigned h, const Bytes& body)
{
    Bytes chunks = Bytes().text("ILBM").text("BMHD").be32(20).be16(w).be16(h).zeros(4).u8(planes).u8(masking).u8(1)
                       .u8(0).zeros(8).text("BODY").be32(static_cast<std::uint32_t>(body.size())).bytes(body.data);
    return Bytes().text("FORM").be32(static_cast<std::uint32_t>(chunks.size())).bytes(chunks.data);
}

inline Bytes ilbm(unsigned w, unsigned h, const Bytes& body) { return ilbm_of_planes(8, 0, w, h, body); }

inline Bytes psd(unsigned compression, unsigned w, unsigned h, const Bytes& data)
{
    return Bytes().text("8BPS").be16(1).zeros(6).be16(3).be32(h).be32(w).be16(8).be16(3).be32(0).be32(0).be32(0)
        .be16(compression).bytes(data.data);
}

inline Bytes cel(unsigned w, unsigned h, const Bytes& data)
{
    return Bytes().le16(0x9119).le16(w).le16(h).zeros(4).u8(8).u8(0).zeros(20).bytes(data.data);
}

inline Bytes fli_byte_run(unsigned w, unsigned h, const Bytes& data)
{
    const auto sub = static_cast<std::uint32_t>(6 + data.size());
    return Bytes().le32(0).le16(0xAF11).le16(1).le16(w).le16(h).le16(8).zeros(128 - 14).le32(16 + sub).le16(0xF1FA)
        .le16(1).zeros(8).le32(sub).le16(15).bytes(data.data);
}

inline Bytes sgi(unsigned storage, unsigned channels, unsigned w, unsigned h, const Bytes& data)
{
    Bytes b = Bytes().be16(474).u8(storage).u8(1).be16(channels == 1 ? 2 : 3).be16(w).be16(h).be16(channels);
    return b.zeros(512 - b.size()).bytes(data.data);
}

// Data as large as a reader's byte bound asks (which assumes the longest packets), made of the
// packets that code the fewest pixels for their bytes: they cannot fill the picture.

// Copy packets of 128 pixels of 3 bytes.
inline Bytes tga_copy_packets(unsigned w, unsigned h)
{
    const std::size_t least = (std::size_t{w} * h + 127) / 128 * 4;
    Bytes b;
    while (b.size() < least)
        b.u8(0x7F).zeros(128 * 3);
    return b;
}

// Single bytes below 0xC0, each coding itself.
inline Bytes pcx_single_bytes(unsigned w, unsigned h) { return Bytes().zeros((2 * std::size_t{w} * h + 62) / 63); }

// ByteRun1 or PackBits copy packets of 128 bytes, `bytes` in all.
inline Bytes packbits_copies(std::size_t bytes)
{
    Bytes b;
    while (b.size() + 129 <= bytes)
        b.u8(0x7F).zeros(128);
    const std::size_t left = bytes - b.size();
    if (left == 1)
        b.u8(0x80);
    else if (left > 1)
        b.u8(static_cast<unsigned>(left - 2)).zeros(left - 1);
    return b;
}

inline Bytes ilbm_copy_packets(unsigned w, unsigned h)
{
    const std::size_t line = (w + 15) / 16 * 2;
    return ilbm(w, h, packbits_copies((line + 127) / 128 * 2 * 8 * h));
}

// Three channels: every row's count is the least a row of w takes, its packets copies.
inline Bytes psd_copy_packets(unsigned w, unsigned h)
{
    const unsigned least = (w + 127) / 128 * 2;
    Bytes data = repeat(std::size_t{h} * 3, {least >> 8, least & 0xFF});
    const Bytes row = packbits_copies(least);
    for (std::size_t r = 0; r < std::size_t{h} * 3; ++r)
        data.bytes(row.data);
    return psd(1, w, h, data);
}

// BYTE_RUN rows of copy packets (127 pixels in 128 bytes), as many bytes as rows of runs take.
inline Bytes fli_copy_packets(unsigned w, unsigned h)
{
    const std::size_t least = (1 + (w + 126) / 127 * 2) * std::size_t{h};
    Bytes data;
    while (data.size() < least) {
        data.u8(0);
        for (unsigned x = 0; x < w; x += 127)
            data.u8(0x81).zeros(127);
    }
    return fli_byte_run(w, h, data);
}

// Run-length rows of one channel that all start at one chain of `packets` one-pixel runs.
inline Bytes sgi_shared_chain(unsigned w, unsigned h, std::size_t packets)
{
    const std::uint32_t chain = 512 + 8 * h;
    const auto length = static_cast<std::uint32_t>(2 * packets + 1);
    Bytes data = be32_table(h, chain).bytes(be32_table(h, length).data);
    return sgi(1, 1, w, h, data.bytes(repeat(packets, {0x01, 7}).data).u8(0));
}

// Rows of every channel that each start one packet further into one chain of one-pixel runs, so
// that no two share their walk; the last row ends one pixel short.
inline Bytes sgi_staggered_rows(unsigned w, unsigned h, unsigned channels)
{
    const std::size_t rows = std::size_t{h} * channels;
    const auto chain = static_cast<std::uint32_t>(512 + 8 * rows);
    Bytes data;
    for (std::size_t i = 0; i < rows; ++i)
        data.be32(static_cast<std::uint32_t>(chain + 2 * i));
    for (std::size_t i = 0; i < rows; ++i)
        data.be32(static_cast<std::uint32_t>(2 * (i + 1 == rows ? w - 1 : w)));
    return sgi(1, channels, w, h, data.bytes(repeat(rows + w, {0x01, 7}).data));
}

// Three channels whose rows all end at once, on one 0 byte: nothing fills them.
inline Bytes sgi_empty_rows(unsigned w, unsigned h)
{
    const std::uint32_t end = 512 + 3 * 8 * h;
    Bytes data = be32_table(std::size_t{h} * 3, end).bytes(be32_table(std::size_t{h} * 3, 1).data);
    return sgi(1, 3, w, h, data.u8(0));
}

}  // namespace raster_test
