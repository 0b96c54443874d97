#include "codec/jpeg/jpeg2000.h"

#include "codec/byte_cursor.h"
#include "codec/checked_size.h"
#include "codec/jpeg/jpeg2000_cost.h"
#include "codec/size_limits.h"

#include <openjpeg.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>

namespace codec {
namespace {

struct CodecDeleter {
    void operator()(opj_codec_t* codec) const { opj_destroy_codec(codec); }
};
struct StreamDeleter {
    void operator()(opj_stream_t* stream) const { opj_stream_destroy(stream); }
};
struct ImageDeleter {
    void operator()(opj_image_t* image) const { opj_image_destroy(image); }
};
using CodecPtr = std::unique_ptr<opj_codec_t, CodecDeleter>;
using StreamPtr = std::unique_ptr<opj_stream_t, StreamDeleter>;
using ImagePtr = std::unique_ptr<opj_image_t, ImageDeleter>;

constexpr OPJ_SIZE_T kStreamChunk = 64 * 1024;
constexpr OPJ_SIZE_T kReadFailed = static_cast<OPJ_SIZE_T>(-1);

void quiet(const char*, void*) {}

void silence(opj_codec_t* codec)
{
    opj_set_info_handler(codec, quiet, nullptr);
    opj_set_warning_handler(codec, quiet, nullptr);
    opj_set_error_handler(codec, quiet, nullptr);
}

std::optional<OPJ_CODEC_FORMAT> codec_format(std::string_view format)
{
    if (format == "jp2")
        return OPJ_CODEC_JP2;
    if (format == "jpc")
        return OPJ_CODEC_J2K;
    return std::nullopt;
}

// Read side: the caller's bytes, never read past their end.
OPJ_SIZE_T input_read(void* buffer, OPJ_SIZE_T count, void* user)
{
    auto* in = static_cast<ByteCursor*>(user);
    const auto view = in->take(std::min<std::size_t>(count, in->remaining()));
    if (!view || view->empty())
        return kReadFailed;
    std::memcpy(buffer, view->data(), view->size());
    return view->size();
}

OPJ_OFF_T input_skip(OPJ_OFF_T count, void* user)
{
    auto* in = static_cast<ByteCursor*>(user);
    const std::size_t from = in->position();
    std::size_t to = from;
    if (count < 0)
        to = from - std::min<std::uint64_t>(static_cast<std::uint64_t>(-count), from);
    else
        to = from + std::min<std::uint64_t>(static_cast<std::uint64_t>(count), in->remaining());
    in->seek(to);
    return static_cast<OPJ_OFF_T>(to) - static_cast<OPJ_OFF_T>(from);
}

OPJ_BOOL input_seek(OPJ_OFF_T offset, void* user)
{
    auto* in = static_cast<ByteCursor*>(user);
    return offset >= 0 && in->seek(static_cast<std::uint64_t>(offset)) ? OPJ_TRUE : OPJ_FALSE;
}

// Write side: a growing buffer; the JP2 writer seeks back to fill in box lengths.
struct MemoryOutput {
    std::vector<std::uint8_t> bytes;
    std::size_t position = 0;
};

// Moves the write position, growing the buffer to reach it. No exception may cross OpenJPEG's C
// frames, so running out of memory is a failed call.
bool move_output(MemoryOutput& out, std::size_t position)
{
    try {
        if (position > out.bytes.size())
            out.bytes.resize(position);
    } catch (const std::bad_alloc&) {
        return false;
    }
    out.position = position;
    return true;
}

OPJ_SIZE_T output_write(void* buffer, OPJ_SIZE_T count, void* user)
{
    auto* out = static_cast<MemoryOutput*>(user);
    const std::size_t start = out->position;
    if (!move_output(*out, start + count))
        return kReadFailed;
    std::memcpy(out->bytes.data() + start, buffer, count);
    return count;
}

OPJ_OFF_T output_skip(OPJ_OFF_T count, void* user)
{
    auto* out = static_cast<MemoryOutput*>(user);
    if (count < 0 && static_cast<std::uint64_t>(-count) > out->position)
        return -1;
    if (!move_output(*out, static_cast<std::size_t>(static_cast<OPJ_OFF_T>(out->position) + count)))
        return -1;
    return count;
}

OPJ_BOOL output_seek(OPJ_OFF_T offset, void* user)
{
    auto* out = static_cast<MemoryOutput*>(user);
    if (offset < 0 || !move_output(*out, static_cast<std::size_t>(offset)))
        return OPJ_FALSE;
    return OPJ_TRUE;
}

StreamPtr input_stream(ByteCursor& in)
{
    StreamPtr stream(opj_stream_create(kStreamChunk, OPJ_STREAM_READ));
    if (!stream)
        return nullptr;
    opj_stream_set_read_function(stream.get(), input_read);
    opj_stream_set_skip_function(stream.get(), input_skip);
    opj_stream_set_seek_function(stream.get(), input_seek);
    opj_stream_set_user_data(stream.get(), &in, nullptr);
    opj_stream_set_user_data_length(stream.get(), in.size());
    return stream;
}

StreamPtr output_stream(MemoryOutput& out)
{
    StreamPtr stream(opj_stream_create(kStreamChunk, OPJ_STREAM_WRITE));
    if (!stream)
        return nullptr;
    opj_stream_set_write_function(stream.get(), output_write);
    opj_stream_set_skip_function(stream.get(), output_skip);
    opj_stream_set_seek_function(stream.get(), output_seek);
    opj_stream_set_user_data(stream.get(), &out, nullptr);
    return stream;
}

// The components that make the picture: one for grey, three for RGB; none for other colour
// spaces. A bare code stream names no colour space, so the component count decides.
std::optional<std::vector<OPJ_UINT32>> used_components(const opj_image_t& image)
{
    switch (image.color_space) {
    case OPJ_CLRSPC_GRAY:
        if (image.numcomps >= 1)
            return std::vector<OPJ_UINT32>{0, 0, 0};
        return std::nullopt;
    case OPJ_CLRSPC_SRGB:
        if (image.numcomps >= 3)
            return std::vector<OPJ_UINT32>{0, 1, 2};
        return std::nullopt;
    case OPJ_CLRSPC_UNKNOWN:
    case OPJ_CLRSPC_UNSPECIFIED:
        if (image.numcomps == 1 || image.numcomps == 2)
            return std::vector<OPJ_UINT32>{0, 0, 0};
        if (image.numcomps >= 3)
            return std::vector<OPJ_UINT32>{0, 1, 2};
        return std::nullopt;
    default:  // YCbCr, e-YCC, CMYK
        return std::nullopt;
    }
}

bool covers_image(const opj_image_comp_t& component, std::uint32_t width, std::uint32_t height)
{
    return component.w == width && component.h == height && component.x0 == 0 && component.y0 == 0 &&
           component.dx == 1 && component.dy == 1 && component.sgnd == 0 && component.prec >= 1 &&
           component.prec <= 31 && component.data != nullptr;
}

// A sample of the component's precision as a byte.
std::uint8_t to_byte(OPJ_INT32 sample, OPJ_UINT32 precision)
{
    const std::int64_t maximum = (std::int64_t{1} << precision) - 1;
    const std::int64_t value = std::clamp<std::int64_t>(sample, 0, maximum);
    if (precision == 8)
        return static_cast<std::uint8_t>(value);
    if (precision > 8)
        return static_cast<std::uint8_t>(value >> (precision - 8));
    return static_cast<std::uint8_t>((value * 255 + maximum / 2) / maximum);
}

// Whether OpenJPEG may read the stream: the samples of all its components must fit the decoder's
// limits, and what it would spend (its peak memory, and the set-up it makes tile by tile) must be
// paid for by the picture shown or stay within the fixed allowance; judged from the headers
// before OpenJPEG reads a byte. A stream whose headers cannot be read so is not read either.
bool setup_within_limits(std::span<const std::uint8_t> data)
{
    const auto stream = jpeg2000_code_stream(data);
    if (!stream)
        return false;
    const auto cost = jpeg2000_cost(*stream);
    return cost && cost->samples <= kMaxDecodedSamples && jpeg2000_cost_allowed(*cost);
}

// Streams smaller than this decode faster than OpenJPEG starts its threads.
constexpr std::size_t kThreadedDecodeBytes = std::size_t{256} << 10;

// A decoded picture and the components that make its red, green and blue.
struct DecodedImage {
    ImagePtr image;
    std::array<const opj_image_comp_t*, 3> planes{};
    std::size_t width = 0;
    std::size_t height = 0;
};

std::optional<DecodedImage> decode(std::span<const std::uint8_t> data, std::int32_t& out_width,
                                   std::int32_t& out_height, std::string_view format, std::int32_t threads)
{
    const auto kind = codec_format(format);
    if (!kind || !setup_within_limits(data))
        return std::nullopt;
    ByteCursor in(data);
    StreamPtr stream = input_stream(in);
    CodecPtr codec(opj_create_decompress(*kind));
    if (!stream || !codec)
        return std::nullopt;
    silence(codec.get());
    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    if (!opj_setup_decoder(codec.get(), &parameters))
        return std::nullopt;
    // A library built without threads declines; the decode then runs on this thread.
    if (threads > 1 && data.size() >= kThreadedDecodeBytes)
        opj_codec_set_threads(codec.get(), threads);
    opj_image_t* raw_image = nullptr;
    const bool header_read = opj_read_header(stream.get(), codec.get(), &raw_image);
    ImagePtr image(raw_image);
    if (!header_read || !image)
        return std::nullopt;
    // Refuse absurd sizes before the decoder allocates the picture.
    if (image->x1 <= image->x0 || image->y1 <= image->y0)
        return std::nullopt;
    const std::int64_t width = std::int64_t{image->x1} - image->x0;
    const std::int64_t height = std::int64_t{image->y1} - image->y0;
    const auto plane_bytes = image_byte_count(width, height, 3);
    if (!plane_bytes || !fits_int32(*plane_bytes) || image->numcomps == 0)
        return std::nullopt;
    if (!opj_decode(codec.get(), stream.get(), image.get()) || !opj_end_decompress(codec.get(), stream.get()))
        return std::nullopt;
    const auto components = used_components(*image);
    if (!components)
        return std::nullopt;
    // Known from here on, even if a component check fails.
    out_width = static_cast<std::int32_t>(width);
    out_height = static_cast<std::int32_t>(height);
    DecodedImage decoded;
    for (std::size_t plane = 0; plane < 3; ++plane) {
        const opj_image_comp_t& component = image->comps[(*components)[plane]];
        if (!covers_image(component, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)))
            return std::nullopt;
        decoded.planes[plane] = &component;
    }
    decoded.image = std::move(image);
    decoded.width = static_cast<std::size_t>(width);
    decoded.height = static_cast<std::size_t>(height);
    return decoded;
}

// count samples of a component as bytes.
void to_bytes(const opj_image_comp_t& component, const OPJ_INT32* samples, std::uint8_t* target, std::size_t count)
{
    if (component.prec == 8) {
        // The common case, without the general rescaling: a clamp the compiler vectorizes.
        for (std::size_t i = 0; i < count; ++i)
            target[i] = static_cast<std::uint8_t>(std::clamp<OPJ_INT32>(samples[i], 0, 255));
        return;
    }
    for (std::size_t i = 0; i < count; ++i)
        target[i] = to_byte(samples[i], component.prec);
}

// A grey picture takes its one component for all three planes.
Jpeg2000Facts facts_of(const DecodedImage& decoded)
{
    OPJ_UINT32 bits = 0;
    for (const opj_image_comp_t* plane : decoded.planes)
        bits = std::max(bits, plane->prec);
    return {static_cast<std::int32_t>(decoded.width), static_cast<std::int32_t>(decoded.height),
            decoded.planes[0] == decoded.planes[1] ? 1 : 3, static_cast<std::int32_t>(bits)};
}

std::int32_t decode_planes(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& planes,
                           std::int32_t& out_width, std::int32_t& out_height, std::string_view format,
                           std::int32_t threads, Jpeg2000Facts* facts)
{
    const auto decoded = decode(data, out_width, out_height, format, threads);
    if (!decoded)
        return -1;
    if (facts != nullptr)
        *facts = facts_of(*decoded);
    const std::size_t pixels = decoded->width * decoded->height;
    std::vector<std::uint8_t> result(pixels * 3);
    for (std::size_t plane = 0; plane < 3; ++plane) {
        std::uint8_t* target = result.data() + plane * pixels;
        // A grey picture gives the same plane three times: convert it once.
        if (plane > 0 && decoded->planes[plane] == decoded->planes[plane - 1]) {
            std::memcpy(target, target - pixels, pixels);
            continue;
        }
        to_bytes(*decoded->planes[plane], decoded->planes[plane]->data, target, pixels);
    }
    planes = std::move(result);
    return 1;
}

// Rows [first, end) of the decoded picture as red, green, blue triples.
void to_rgb_rows(const DecodedImage& decoded, const Jpeg2000Rgb& target, std::size_t first, std::size_t end)
{
    const std::size_t width = decoded.width;
    std::vector<std::uint8_t> lines(width * 3);
    for (std::size_t y = first; y < end; ++y) {
        std::array<const std::uint8_t*, 3> line{};
        for (std::size_t plane = 0; plane < 3; ++plane) {
            if (plane > 0 && decoded.planes[plane] == decoded.planes[plane - 1]) {
                line[plane] = line[plane - 1];
                continue;
            }
            std::uint8_t* bytes = lines.data() + plane * width;
            to_bytes(*decoded.planes[plane], decoded.planes[plane]->data + y * width, bytes, width);
            line[plane] = bytes;
        }
        std::uint8_t* out = target.bits + y * target.stride;
        for (std::size_t x = 0; x < width; ++x) {
            out[3 * x] = line[0][x];
            out[3 * x + 1] = line[1][x];
            out[3 * x + 2] = line[2][x];
        }
    }
}

std::int32_t decode_rgb(std::span<const std::uint8_t> data, const Jpeg2000RgbTarget& target, std::int32_t& out_width,
                        std::int32_t& out_height, std::string_view format, std::int32_t threads, Jpeg2000Facts* facts)
{
    const auto decoded = decode(data, out_width, out_height, format, threads);
    if (!decoded || !target.picture)
        return -1;
    const Jpeg2000Rgb picture = target.picture(out_width, out_height);
    if (!picture.bits || picture.stride < decoded->width * 3)
        return -1;
    if (facts != nullptr)
        *facts = facts_of(*decoded);
    const auto rows = [&](std::int64_t first, std::int64_t end) {
        to_rgb_rows(*decoded, picture, static_cast<std::size_t>(first), static_cast<std::size_t>(end));
    };
    if (target.in_bands)
        target.in_bands(out_width, out_height, rows);
    else
        rows(0, out_height);
    return 1;
}

std::int32_t encode(std::span<const std::uint8_t> planes, std::int32_t width, std::int32_t height, double rate,
                    std::vector<std::uint8_t>& out_bytes, std::int32_t& out_length, std::string_view format)
{
    const auto kind = codec_format(format);
    const auto plane_bytes = image_byte_count(width, height, 3);
    if (!kind || !plane_bytes || !fits_int32(*plane_bytes) || planes.size() < static_cast<std::size_t>(*plane_bytes) ||
        !(rate > 0.0))
        return -1;

    std::array<opj_image_cmptparm_t, 3> component_parameters{};
    for (auto& parameters : component_parameters) {
        parameters.dx = 1;
        parameters.dy = 1;
        parameters.w = static_cast<OPJ_UINT32>(width);
        parameters.h = static_cast<OPJ_UINT32>(height);
        parameters.prec = 8;
        parameters.sgnd = 0;
    }
    ImagePtr image(opj_image_create(3, component_parameters.data(), OPJ_CLRSPC_SRGB));
    if (!image)
        return -1;
    image->x0 = 0;
    image->y0 = 0;
    image->x1 = static_cast<OPJ_UINT32>(width);
    image->y1 = static_cast<OPJ_UINT32>(height);
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    for (std::size_t plane = 0; plane < 3; ++plane) {
        const std::uint8_t* source = planes.data() + plane * pixels;
        std::copy(source, source + pixels, image->comps[plane].data);
    }

    opj_cparameters_t parameters;
    opj_set_default_encoder_parameters(&parameters);
    parameters.tcp_numlayers = 1;
    parameters.cp_disto_alloc = 1;
    // A byte budget of rate x the raw size is a compression ratio of 1 / rate; 0 means lossless.
    parameters.tcp_rates[0] = rate >= 1.0 ? 0.0f : static_cast<float>(1.0 / rate);
    parameters.irreversible = 0;
    parameters.tcp_mct = 1;  // colour transform for the three components
    // The default of six resolutions needs at least 32 pixels a side.
    int resolutions = 1;
    while (resolutions < 6 && (std::min(width, height) >> resolutions) >= 1)
        ++resolutions;
    parameters.numresolution = resolutions;

    MemoryOutput out;
    StreamPtr stream = output_stream(out);
    CodecPtr codec(opj_create_compress(*kind));
    if (!stream || !codec)
        return -1;
    silence(codec.get());
    if (!opj_setup_encoder(codec.get(), &parameters, image.get()))
        return -1;
    const bool encoded = opj_start_compress(codec.get(), image.get(), stream.get()) &&
                         opj_encode(codec.get(), stream.get()) && opj_end_compress(codec.get(), stream.get());
    stream.reset();  // flushes what the stream still holds
    if (!fits_int32(static_cast<std::int64_t>(out.bytes.size())))
        return -2;
    out_length = static_cast<std::int32_t>(out.bytes.size());
    out_bytes = std::move(out.bytes);
    return encoded ? 0 : -2;
}

}  // namespace

namespace {

// Sizes 0 until known; running out of memory is a failed decode.
template <typename Decode>
std::int32_t decode_from_zero(std::int32_t& out_width, std::int32_t& out_height, const Decode& decode)
{
    out_width = 0;
    out_height = 0;
    try {
        return decode();
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

}  // namespace

std::int32_t jpeg2000_decode_mem(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& planes,
                                 std::int32_t& out_width, std::int32_t& out_height, std::string_view format,
                                 std::int32_t threads, Jpeg2000Facts* facts)
{
    return decode_from_zero(out_width, out_height,
                            [&] { return decode_planes(data, planes, out_width, out_height, format, threads, facts); });
}

std::int32_t jpeg2000_read_facts(std::span<const std::uint8_t> data, Jpeg2000Facts& facts, std::string_view format)
{
    facts = {};
    std::int32_t width = 0;
    std::int32_t height = 0;
    return decode_from_zero(width, height, [&] {
        const auto decoded = decode(data, width, height, format, 1);
        if (!decoded)
            return -1;
        facts = facts_of(*decoded);
        return 1;
    });
}

namespace {

// The contents of a JP2 file's first top-level "jp2c" box.
std::optional<std::span<const std::uint8_t>> jp2_code_stream(std::span<const std::uint8_t> data)
{
    ByteCursor in(data);
    while (!in.at_end()) {
        const std::size_t start = in.position();
        std::uint32_t length = 0;
        std::uint32_t type = 0;
        if (!in.read_be32(length) || !in.read_be32(type))
            return std::nullopt;
        std::uint64_t box_length = length;
        if (length == 1) {
            std::uint32_t high = 0;
            std::uint32_t low = 0;
            if (!in.read_be32(high) || !in.read_be32(low))
                return std::nullopt;
            box_length = (std::uint64_t{high} << 32) | low;
        } else if (length == 0) {
            box_length = data.size() - start;  // the box runs to the end of the file
        }
        const std::size_t header = in.position() - start;
        if (box_length < header || box_length > data.size() - start)
            return std::nullopt;
        if (type == 0x6A703263)  // "jp2c"
            return data.subspan(in.position(), static_cast<std::size_t>(box_length - header));
        in.seek(start + static_cast<std::size_t>(box_length));
    }
    return std::nullopt;
}

}  // namespace

std::string_view jpeg2000_format_of(std::span<const std::uint8_t> data)
{
    // A bare code stream starts with SOC.
    return data.size() >= 2 && data[0] == 0xFF && data[1] == 0x4F ? "jpc" : "jp2";
}

std::optional<std::span<const std::uint8_t>> jpeg2000_code_stream(std::span<const std::uint8_t> data)
{
    if (jpeg2000_format_of(data) == "jpc")
        return data;
    return jp2_code_stream(data);
}

std::int32_t jpeg2000_decode_rgb(std::span<const std::uint8_t> data, const Jpeg2000RgbTarget& target,
                                 std::int32_t& out_width, std::int32_t& out_height, std::string_view format,
                                 std::int32_t threads, Jpeg2000Facts* facts)
{
    return decode_from_zero(out_width, out_height,
                            [&] { return decode_rgb(data, target, out_width, out_height, format, threads, facts); });
}

std::int32_t jpeg2000_encode_mem(std::span<const std::uint8_t> planes, std::int32_t width, std::int32_t height,
                                 std::vector<std::uint8_t>& out_bytes, std::int32_t& out_length, std::string_view format)
{
    return jpeg2000_encode_mem_at_rate(planes, width, height, jpeg2000_rate_for_size(width, height), out_bytes,
                                       out_length, format);
}

std::int32_t jpeg2000_encode_mem_at_rate(std::span<const std::uint8_t> planes, std::int32_t width,
                                         std::int32_t height, double rate, std::vector<std::uint8_t>& out_bytes,
                                         std::int32_t& out_length, std::string_view format)
{
    try {
        return encode(planes, width, height, rate, out_bytes, out_length, format);
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

double jpeg2000_rate_for_size(std::int32_t width, std::int32_t height)
{
    const double pixels = double(width) * double(height);
    if (pixels <= 2500.0)
        return 1.0;
    const double components = 3.0;
    const double raw = components * pixels * 3.0;
    return (raw * 100.0 / (15.0 * 15.0) + 550.0 + 142.0 * (components - 1.0)) / raw;
}

}  // namespace codec
