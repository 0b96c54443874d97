// WSQ decode and encode speed on the shared 800 x 750 prints and on a 1608 x 1000 slap, in megapixels
// per second (items per second = pixels), beside OpenJPEG coding the same pixels to the same
// compressed size. Each image is round-tripped once before timing.
#include "codec/wsq/wavelet.h"
#include "codec/wsq/wsq.h"

#include <benchmark/benchmark.h>
#include <openjpeg.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Reads the whole file into bytes; a file that cannot be opened yields an empty vector, which the
// decoders below then reject.
std::vector<std::uint8_t> read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One test picture: 8-bit grey pixels row by row, width × height bytes, plus its WSQ stream, made
// once in images() and reused by every benchmark.
struct Image {
    std::string name;
    std::int32_t width = 0, height = 0;
    std::vector<std::uint8_t> pixels;
    std::vector<std::uint8_t> wsq;  // at the default rate
};

// Decodes a WSQ stream into the picture's pixels and size; the resolution and comment the decoder
// also returns are dropped. Success is a return of 1 from the codec.
bool decode(const std::vector<std::uint8_t>& stream, Image& image)
{
    std::int32_t ppi = 0;
    std::optional<std::string> comment;
    return codec::wsq_decode_image(stream.data(), static_cast<std::int32_t>(stream.size()), image.pixels, image.width,
                                   image.height, ppi, comment) == 1;
}

// The largest WSQ picture of the slaps transaction, found by its SOI marker; else fp-1 tiled.
Image slap_image()
{
    const auto file = read_file(std::string(QUORSTEL_TESTDATA_DIR) + "/ansi/type-4-slaps.an2");
    Image best;
    // Tries every position where the bytes FF A0 occur, since the transaction holds several
    // records and the pair may also appear by chance inside other data; a false hit simply fails
    // to decode.
    for (std::size_t i = 0; i + 1 < file.size(); ++i) {
        if (file[i] != 0xFF || file[i + 1] != 0xA0)
            continue;
        Image candidate;
        // The candidate stream runs from the marker to the end of the file, so bytes after the
        // picture are part of what the decoder is given.
        const std::vector<std::uint8_t> rest(file.begin() + static_cast<long>(i), file.end());
        // Keeps the candidate with the most pixels; on a tie the earlier one stays.
        if (decode(rest, candidate) && candidate.pixels.size() > best.pixels.size())
            best = std::move(candidate);
    }
    Image slap;
    slap.name = "slap_1608x1000";
    slap.width = 1608;
    slap.height = 1000;
    slap.pixels.resize(1608 * 1000);
    // Whichever source is used is repeated to fill the slap: pixel (x, y) takes tile pixel (x mod
    // tile width, y mod tile height), so with an 800 x 750 tile the slap pixel (1000, 800) copies
    // tile pixel (200, 50).
    Image tile = best;
    // Falls back to fp-1 when no candidate in the transaction decoded.
    if (tile.pixels.empty())
        decode(read_file(std::string(QUORSTEL_TESTDATA_DIR) + "/wsq/fp-1.wsq"), tile);
    for (std::int32_t y = 0; y < slap.height; ++y)
        for (std::int32_t x = 0; x < slap.width; ++x)
            slap.pixels[static_cast<std::size_t>(y) * 1608 + x] =
                tile.pixels[static_cast<std::size_t>(y % tile.height) * tile.width + x % tile.width];
    return slap;
}

std::vector<Image>& images()
{
    // Built once on first use as a function-local static and shared by all benchmarks; its order
    // fixes the index each BENCHMARK_CAPTURE passes: 0 fp-1, 1 fp-4, 2 the slap, 3 fp-7.
    static std::vector<Image> all = [] {
        std::vector<Image> list;
        for (int n : {1, 4}) {
            Image image;
            image.name = "fp-" + std::to_string(n);
            decode(read_file(std::string(QUORSTEL_TESTDATA_DIR) + "/wsq/fp-" + std::to_string(n) + ".wsq"), image);
            list.push_back(std::move(image));
        }
        list.push_back(slap_image());
        Image last;
        last.name = "fp-7";
        decode(read_file(std::string(QUORSTEL_TESTDATA_DIR) + "/wsq/fp-7.wsq"), last);
        list.push_back(std::move(last));
        // Every picture is encoded anew with the same arguments the encode benchmarks use, so the
        // decode benchmarks time this library's own output. A failed encode is reported but the
        // picture stays in the list with an empty stream, which wsq_decode then skips.
        for (auto& image : list) {
            std::int32_t length = 0;
            if (codec::wsq_encode_image(image.pixels.data(), image.width, image.height, 0.75, 500, nullptr, image.wsq,
                                        length) != 0)
                std::fprintf(stderr, "cannot encode %s\n", image.name.c_str());
        }
        return list;
    }();
    return all;
}

void wsq_decode(benchmark::State& state, int index)
{
    const Image& image = images()[static_cast<std::size_t>(index)];
    Image out;
    // Untimed round trip first: an empty or failing stream, or a width that differs from the
    // source, skips the benchmark instead of timing a failure path.
    if (!decode(image.wsq, out) || out.width != image.width) {
        state.SkipWithError("round trip failed");
        return;
    }
    // DoNotOptimize on the output keeps the decode from being treated as dead code.
    for (auto _ : state) {
        decode(image.wsq, out);
        benchmark::DoNotOptimize(out.pixels.data());
    }
    // Items are pixels, so items per second reads as pixels per second; the bytes counter records
    // the compressed size being decoded.
    state.SetItemsProcessed(state.iterations() * image.width * image.height);
    state.counters["bytes"] = static_cast<double>(image.wsq.size());
}

void wsq_encode(benchmark::State& state, int index)
{
    const Image& image = images()[static_cast<std::size_t>(index)];
    std::vector<std::uint8_t> stream;
    std::int32_t length = 0;
    // Encodes into one reused stream vector with the same arguments as images(); the returned
    // length and status are not checked here.
    for (auto _ : state) {
        codec::wsq_encode_image(image.pixels.data(), image.width, image.height, 0.75, 500, nullptr, stream, length);
        benchmark::DoNotOptimize(stream.data());
    }
    state.SetItemsProcessed(state.iterations() * image.width * image.height);
}

// The same with the transform and conversions built for baseline x86-64 only, for the gain of
// the vector builds within one run.
void wsq_decode_baseline(benchmark::State& state, int index)
{
    // Forces the baseline builds for the wrapped benchmark and passes std::nullopt afterwards, so
    // benchmarks run after it are not left on the baseline path.
    codec::force_wsq_simd(codec::WsqSimd::baseline);
    wsq_decode(state, index);
    codec::force_wsq_simd(std::nullopt);
}

void wsq_encode_baseline(benchmark::State& state, int index)
{
    codec::force_wsq_simd(codec::WsqSimd::baseline);
    wsq_encode(state, index);
    codec::force_wsq_simd(std::nullopt);
}

// OpenJPEG over memory.
struct MemoryStream {
    // The whole coded stream in memory and the offset the next read or write starts at; writes
    // grow data as needed.
    std::vector<std::uint8_t> data;
    std::size_t position = 0;
};

OPJ_SIZE_T memory_read(void* buffer, OPJ_SIZE_T bytes, void* user)
{
    auto* stream = static_cast<MemoryStream*>(user);
    // Returning (OPJ_SIZE_T)-1 is how an OpenJPEG read callback reports the end of the stream.
    if (stream->position >= stream->data.size())
        return static_cast<OPJ_SIZE_T>(-1);
    // Short reads are allowed: at most the bytes left after position are copied.
    const std::size_t count = std::min<std::size_t>(bytes, stream->data.size() - stream->position);
    std::memcpy(buffer, stream->data.data() + stream->position, count);
    stream->position += count;
    return count;
}

OPJ_SIZE_T memory_write(void* buffer, OPJ_SIZE_T bytes, void* user)
{
    auto* stream = static_cast<MemoryStream*>(user);
    // A write past the end grows the vector first; a write inside existing data overwrites it.
    if (stream->position + bytes > stream->data.size())
        stream->data.resize(stream->position + bytes);
    std::memcpy(stream->data.data() + stream->position, buffer, bytes);
    stream->position += bytes;
    return bytes;
}

OPJ_OFF_T memory_skip(OPJ_OFF_T bytes, void* user)
{
    auto* stream = static_cast<MemoryStream*>(user);
    // Moves the position by the requested amount without checking bounds and reports the whole
    // skip as done.
    stream->position = static_cast<std::size_t>(static_cast<OPJ_OFF_T>(stream->position) + bytes);
    return bytes;
}

OPJ_BOOL memory_seek(OPJ_OFF_T position, void* user)
{
    static_cast<MemoryStream*>(user)->position = static_cast<std::size_t>(position);
    return OPJ_TRUE;
}

opj_stream_t* make_stream(MemoryStream& memory, bool input)
{
    // 1 << 16 is the stream's buffer size in bytes (65 536); the flag says whether the stream is
    // read from (true) or written to.
    opj_stream_t* stream = opj_stream_create(1 << 16, input ? OPJ_TRUE : OPJ_FALSE);
    opj_stream_set_user_data(stream, &memory, nullptr);
    // For an output stream this is 0, since openjpeg_encode resets the memory first.
    opj_stream_set_user_data_length(stream, memory.data.size());
    opj_stream_set_read_function(stream, memory_read);
    opj_stream_set_write_function(stream, memory_write);
    opj_stream_set_skip_function(stream, memory_skip);
    opj_stream_set_seek_function(stream, memory_seek);
    return stream;
}

// Message handler that drops OpenJPEG's info and warning text so it does not mix with the
// benchmark output.
void quiet(const char*, void*) {}

bool openjpeg_encode(const Image& image, std::size_t target_bytes, MemoryStream& out)
{
    opj_cparameters_t parameters;
    opj_set_default_encoder_parameters(&parameters);
    parameters.tcp_numlayers = 1;
    // tcp_rates holds a compression ratio; with one byte per pixel, pixels over target bytes is
    // raw size over wanted size, e.g. 600 000 pixels aimed at 40 000 bytes gives 15.
    parameters.tcp_rates[0] = static_cast<float>(image.pixels.size()) / static_cast<float>(target_bytes);
    // Turns on rate allocation so the single layer is cut to that ratio.
    parameters.cp_disto_alloc = 1;
    opj_image_cmptparm_t component{};
    component.dx = component.dy = 1;
    component.w = static_cast<OPJ_UINT32>(image.width);
    component.h = static_cast<OPJ_UINT32>(image.height);
    component.prec = 8;
    component.sgnd = 0;
    // One 8-bit unsigned grey component at full resolution; the picture's bounds are then set to
    // the component's size.
    opj_image_t* picture = opj_image_create(1, &component, OPJ_CLRSPC_GRAY);
    picture->x1 = component.w;
    picture->y1 = component.h;
    // OpenJPEG holds samples as 32-bit integers, so the bytes are widened one by one.
    for (std::size_t i = 0; i < image.pixels.size(); ++i)
        picture->comps[0].data[i] = image.pixels[i];
    opj_codec_t* codec = opj_create_compress(OPJ_CODEC_J2K);
    opj_set_info_handler(codec, quiet, nullptr);
    opj_set_warning_handler(codec, quiet, nullptr);
    // Cleared on every call, so the buffer reused across iterations holds only this encode.
    out = MemoryStream{};
    opj_stream_t* stream = make_stream(out, false);
    // The four steps run in order and stop at the first failure; the stream, codec and picture are
    // freed either way.
    const bool ok = opj_setup_encoder(codec, &parameters, picture) && opj_start_compress(codec, picture, stream) &&
                    opj_encode(codec, stream) && opj_end_compress(codec, stream);
    opj_stream_destroy(stream);
    opj_destroy_codec(codec);
    opj_image_destroy(picture);
    // Trims to the last written position, so out.data.size() is the coded size reported beside the
    // WSQ size.
    out.data.resize(out.position);
    return ok;
}

bool openjpeg_decode(const MemoryStream& in, std::int32_t& width)
{
    // Reads from a copy of the coded bytes, so the const input keeps its position at 0; the copy
    // is part of each timed decode.
    MemoryStream memory{in.data, 0};
    opj_stream_t* stream = make_stream(memory, true);
    opj_codec_t* codec = opj_create_decompress(OPJ_CODEC_J2K);
    opj_set_info_handler(codec, quiet, nullptr);
    opj_set_warning_handler(codec, quiet, nullptr);
    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    opj_image_t* picture = nullptr;
    const bool ok = opj_setup_decoder(codec, &parameters) && opj_read_header(stream, codec, &picture) &&
                    opj_decode(codec, stream, picture) && opj_end_decompress(codec, stream);
    // Only the width is reported back; the decode benchmark compares it with the source width.
    width = ok ? static_cast<std::int32_t>(picture->comps[0].w) : 0;
    opj_image_destroy(picture);
    opj_destroy_codec(codec);
    opj_stream_destroy(stream);
    return ok;
}

void openjpeg_encode_bench(benchmark::State& state, int index)
{
    const Image& image = images()[static_cast<std::size_t>(index)];
    MemoryStream out;
    for (auto _ : state) {
        // The target size is the WSQ stream's size, so both codecs are timed at about the same
        // compressed size; the bytes counter shows how close OpenJPEG came.
        if (!openjpeg_encode(image, image.wsq.size(), out)) {
            state.SkipWithError("OpenJPEG encode failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * image.width * image.height);
    state.counters["bytes"] = static_cast<double>(out.data.size());
}

void openjpeg_decode_bench(benchmark::State& state, int index)
{
    const Image& image = images()[static_cast<std::size_t>(index)];
    MemoryStream coded;
    std::int32_t width = 0;
    // Untimed encode then decode; any failure or a width mismatch skips the benchmark.
    if (!openjpeg_encode(image, image.wsq.size(), coded) || !openjpeg_decode(coded, width) || width != image.width) {
        state.SkipWithError("OpenJPEG round trip failed");
        return;
    }
    // The timed loop reuses the one coded stream and does not check the result.
    for (auto _ : state)
        openjpeg_decode(coded, width);
    state.SetItemsProcessed(state.iterations() * image.width * image.height);
    state.counters["bytes"] = static_cast<double>(coded.data.size());
}

}  // namespace

// The index argument picks the picture in images(); the name is only the label shown in the
// results.
BENCHMARK_CAPTURE(wsq_decode, fp_1, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(wsq_decode, fp_4, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(wsq_decode, slap_1608x1000, 2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(wsq_decode, fp_7, 3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(wsq_encode, fp_1, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(wsq_encode, fp_4, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(wsq_encode, slap_1608x1000, 2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(wsq_encode, fp_7, 3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(wsq_decode_baseline, fp_1, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(wsq_decode_baseline, slap_1608x1000, 2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(wsq_encode_baseline, fp_1, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(wsq_encode_baseline, slap_1608x1000, 2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(openjpeg_decode_bench, fp_1, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(openjpeg_decode_bench, slap_1608x1000, 2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(openjpeg_decode_bench, fp_4, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(openjpeg_decode_bench, fp_7, 3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(openjpeg_encode_bench, fp_1, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(openjpeg_encode_bench, slap_1608x1000, 2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(openjpeg_encode_bench, fp_4, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(openjpeg_encode_bench, fp_7, 3)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
