#pragma once
// Records shared by the WSQ layers: frame header, decoder tables, the two trees and the encoder's
// quantization parameters.

#include "codec/uninitialised_allocator.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace codec {

// Work planes whose new samples are left unset: a plane is written before it is read, so zeroing
// it first would only cost a pass over its memory, and fault in pages a decode never uses.
template <typename T>
using WorkPlane = std::vector<T, UninitialisedAllocator<T>>;

// At least n samples; a plane too small is let go before the larger one is made, so its samples,
// which no decode reads again, are not copied. Throws std::bad_alloc.
template <typename T>
void grow_work_plane(WorkPlane<T>& plane, std::size_t n)
{
    if (plane.size() >= n)
        return;
    if (plane.capacity() < n)
        plane = WorkPlane<T>();
    plane.resize(n);
}

inline constexpr std::uint16_t kSoiWsq = 0xFFA0;
inline constexpr std::uint16_t kEoiWsq = 0xFFA1;
inline constexpr std::uint16_t kSofWsq = 0xFFA2;
inline constexpr std::uint16_t kSobWsq = 0xFFA3;
inline constexpr std::uint16_t kDttWsq = 0xFFA4;
inline constexpr std::uint16_t kDqtWsq = 0xFFA5;
inline constexpr std::uint16_t kDhtWsq = 0xFFA6;
inline constexpr std::uint16_t kDrtWsq = 0xFFA7;
inline constexpr std::uint16_t kComWsq = 0xFFA8;
// Restart markers inside coded data, after a DRT segment.
inline constexpr std::uint16_t kRst0Wsq = 0xFFB0;
inline constexpr std::uint16_t kRst7Wsq = 0xFFB7;

// Marker classes of getc_marker_wsq.
inline constexpr int kTablesOrFrameWsq = 2;
inline constexpr int kTablesOrBlockWsq = 4;
inline constexpr int kAnyWsq = 0xFFFF;

inline constexpr int kMaxHuffmanSlots = 8;
inline constexpr int kMaxHuffmanBits = 16;
inline constexpr int kMaxHuffmanCounts = 256;  // symbols 0..255; 256 is the reserved code point
inline constexpr int kNumSubbands = 64;
inline constexpr int kCodedSubbands = 60;
inline constexpr int kWaveletNodes = 20;

struct WsqFrameHeader {
    std::uint8_t black = 0;
    std::uint8_t white = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    float m_shift = 1.0f;
    float r_scale = 1.0f;
    std::uint8_t encoder = 0;
    std::uint16_t software = 0;
};

// Synthesis filters as the stream's DTT gives them.
struct WsqTransformTable {
    std::vector<float> lofilt;  // synthesis lowpass
    std::vector<float> hifilt;  // synthesis highpass
    bool lodef = false;
    bool hidef = false;
};

struct WsqQuantizationTable {
    float bin_center = 0.0f;
    std::array<float, kNumSubbands> q{};
    std::array<float, kNumSubbands> z{};
    bool defined = false;
};

struct WsqHuffmanSlot {
    bool defined = false;
    std::array<std::uint8_t, kMaxHuffmanBits> counts{};
    std::array<std::uint8_t, kMaxHuffmanCounts + 1> values{};
};
using WsqHuffmanSlots = std::array<WsqHuffmanSlot, kMaxHuffmanSlots>;

struct WaveletNode {
    std::int32_t x = 0, y = 0, lenx = 0, leny = 0;
    std::int32_t inv_rw = 0, inv_cl = 0;
};
using WaveletTree = std::array<WaveletNode, kWaveletNodes>;

struct SubbandNode {
    std::int16_t x = 0, y = 0, lenx = 0, leny = 0;
};
using QuantizationTree = std::array<SubbandNode, kNumSubbands>;

struct WsqQuantizationParams {
    float r = 0.0f;  // target bit rate
    std::array<float, kNumSubbands> qbss_t{};  // Q' before the rate scaling
    std::array<float, kNumSubbands> q{};
    std::array<float, kNumSubbands> z{};
    std::array<float, kNumSubbands> var{};
};

// A decoder's working state, reset at the start of every decode: the module-wide one of the
// context-free calls, or one a caller owns to decode on several threads at once.
struct WsqDecoderState {
    WsqFrameHeader frame;
    WsqTransformTable transform;
    WsqQuantizationTable quantization;
    WsqHuffmanSlots huffman;
    WaveletTree wavelet;
    QuantizationTree subbands;
    // Work planes, kept from one decode to the next so that a run of decodes allocates once.
    WorkPlane<std::int16_t> coefficients;
    WorkPlane<float> plane;
    WorkPlane<float> scratch;
};
WsqDecoderState& wsq_decoder_state();

// An encoder's work areas, kept from one encode to the next so that a run of encodes allocates
// once; those of a huge image are let go.
struct WsqEncoderState {
    WorkPlane<float> plane;
    WorkPlane<float> scratch;
    std::vector<std::int16_t> coefficients;
    std::vector<std::uint8_t> stream;

    void trim()
    {
        constexpr std::size_t kKeptSamples = std::size_t{1} << 24;
        if (plane.size() > kKeptSamples)
            *this = WsqEncoderState{};
    }
};

}  // namespace codec
