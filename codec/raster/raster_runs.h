#pragma once
// Run-length data are walked twice: first only counted, before the picture is set aside, so that
// packets which cannot fill it are refused without its memory; then written into it. One walk per
// format serves both, given a sink that puts what a packet codes: copy() its values from `at`
// on, or fill() `count` places from `at` with one value. Units (bytes or pixels) are the walk's.

#include <cstddef>
#include <cstdint>
#include <span>

namespace codec {

// The counting walk's sink.
struct CountOnly {
    void copy(std::size_t, std::span<const std::uint8_t>) {}
    void fill(std::size_t, std::size_t, std::span<const std::uint8_t>) {}
};

// Bytes one after another.
struct ByteSpanSink {
    std::span<std::uint8_t> out;

    void copy(std::size_t at, std::span<const std::uint8_t> values)
    {
        for (std::size_t i = 0; i < values.size(); ++i)
            out[at + i] = values[i];
    }
    void fill(std::size_t at, std::size_t count, std::span<const std::uint8_t> value)
    {
        for (std::size_t i = 0; i < count; ++i)
            out[at + i] = value[0];
    }
};

// Packets walked by the run-length readers, counting and writing, since the program started: the
// tests of their cost watch it. A walk adds its packets once, at its end.
std::uint64_t raster_packets_walked();
void add_raster_packets_walked(std::uint64_t packets);

}  // namespace codec
