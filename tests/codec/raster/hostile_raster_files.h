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

inline Bytes tga(unsigned type, unsigned w, unsigned h, const Bytes& data)
{
    return Bytes().u8(0).u8(0).u8(type).zeros(9).le16(w).le16(h).u8(24).u8(0).bytes(data.data);
}

inline Bytes pcx(unsigned w, unsigned h, const Bytes& data)
{
    return Bytes().u8(10).u8(0).u8(1).u8(8).le16(0).le16(0).le16(w - 1).le16(h - 1).zeros(53).u8(1).le16(w).zeros(60)
        .bytes(data.data);
}

inline Bytes ilbm(unsigned w, unsigned h, const Bytes& body)
{
    Bytes chunks = Bytes().text("ILBM").text("BMHD").be32(20).be16(w).be16(h).zeros(4).u8(8).u8(0).u8(1).u8(0).zeros(8)
                       .text("BODY").be32(static_cast<std::uint32_t>(body.size())).bytes(body.data);
    return Bytes().text("FORM").be32(static_cast<std::uint32_t>(chunks.size())).bytes(chunks.data);
}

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

}  // namespace raster_test
