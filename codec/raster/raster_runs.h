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

// A test of the run-length readers' cost watches the packets they walk, counting and writing: a
// walk hands its count to the watch once, at its end. The program sets no watch.
using RasterWalkWatch = void (*)(std::uint64_t packets);
void watch_raster_walks(RasterWalkWatch watch);  // nullptr: none
void add_raster_packets_walked(std::uint64_t packets);

}  // namespace codec
