#include "codec/jpeg/jpeg2000.h"

#include "codec/byte_cursor.h"
#include "codec/checked_size.h"
#include "codec/confined/confined_decode.h"
#include "codec/jpeg/jpeg2000_markers.h"
#include "codec/jpeg/jpeg2000_siz.h"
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

// Bytes of the rows handed back: red, green, blue a pixel.
constexpr std::int32_t kRowBits = 24;

struct ReportedFacts {
    std::int32_t components = 0;
    std::int32_t bits = 0;
};
// What a failed decode reports once the colour space has been accepted.
constexpr std::uint8_t kSizeKnown = 1;

// A sample of the component's precision as a byte, count of them.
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

// OpenJPEG's one decode, in the decoding process: the headers first, then the picture.
class Jpeg2000Session final : public confined::DecodeSession {
public:
    Jpeg2000Session(std::span<const std::uint8_t> data, OPJ_CODEC_FORMAT kind, std::int32_t threads)
        : in_(data), kind_(kind), threads_(threads)
    {
    }

    // From SIZ, read here: OpenJPEG's own header reading sets up every tile and so runs under the
    // limits of the picture, not the headers' allowance.
    bool declare(confined::Declaration& declared) override
    {
        const auto code_stream = jpeg2000_code_stream(in_.data());
        if (!code_stream)
            return false;
        ByteCursor header(*code_stream);
        std::uint16_t marker = 0;
        std::uint16_t length = 0;
        if (!header.read_be16(marker) || marker != jpeg2000_markers::kSoc || !header.read_be16(marker) || marker != jpeg2000_markers::kSiz ||
            !header.read_be16(length))
            return false;
        const auto siz = read_jpeg2000_siz(header);
        if (!siz || siz->width <= siz->x_offset || siz->height <= siz->y_offset || siz->components.empty())
            return false;
        // OpenJPEG keeps every component's samples: all of them must fit the decoder's limit.
        std::int64_t samples = 0;
        for (const auto& component : siz->components) {
            if (component[1] == 0 || component[2] == 0)
                return false;
            samples += static_cast<std::int64_t>(ceil_div(siz->width, component[1]) - ceil_div(siz->x_offset, component[1])) *
                       static_cast<std::int64_t>(ceil_div(siz->height, component[2]) - ceil_div(siz->y_offset, component[2]));
            if (samples > kMaxDecodedSamples)
                return false;
        }
        declared.width = std::int64_t{siz->width} - siz->x_offset;
        declared.height = std::int64_t{siz->height} - siz->y_offset;
        declared.shown_samples_per_pixel = siz->components.size() >= 3 || palette_ ? 3 : 1;
        declared.bits_per_pixel = kRowBits;
        width_ = static_cast<std::size_t>(declared.width);
        height_ = static_cast<std::size_t>(declared.height);
        return true;
    }

    bool decode(std::span<std::uint8_t> rows, std::vector<std::uint8_t>& report) override
    {
        if (!read_header() || !opj_decode(codec_.get(), stream_.get(), image_.get()) ||
            !opj_end_decompress(codec_.get(), stream_.get()))
            return false;
        const auto components = used_components(*image_);
        if (!components)
            return false;
        // The size is the caller's from here on, even when a component check fails.
        report.assign(1, kSizeKnown);
        std::array<const opj_image_comp_t*, 3> planes{};
        for (std::size_t plane = 0; plane < 3; ++plane) {
            const opj_image_comp_t& component = image_->comps[(*components)[plane]];
            if (!covers_image(component, static_cast<std::uint32_t>(width_), static_cast<std::uint32_t>(height_)))
                return false;
            planes[plane] = &component;
        }
        const std::size_t stride = (width_ * 3 + 3) / 4 * 4;
        if (rows.size() < stride * height_)
            return false;
        std::vector<std::uint8_t> lines(width_ * 3);
        for (std::size_t y = 0; y < height_; ++y) {
            std::array<const std::uint8_t*, 3> line{};
            for (std::size_t plane = 0; plane < 3; ++plane) {
                if (plane > 0 && planes[plane] == planes[plane - 1]) {
                    line[plane] = line[plane - 1];
                    continue;
                }
                std::uint8_t* bytes = lines.data() + plane * width_;
                to_bytes(*planes[plane], planes[plane]->data + y * width_, bytes, width_);
                line[plane] = bytes;
            }
            std::uint8_t* out = rows.data() + y * stride;
            for (std::size_t x = 0; x < width_; ++x) {
                out[3 * x] = line[0][x];
                out[3 * x + 1] = line[1][x];
                out[3 * x + 2] = line[2][x];
            }
        }
        // A grey picture takes its one component for all three planes.
        OPJ_UINT32 bits = 0;
        for (const opj_image_comp_t* plane : planes)
            bits = std::max(bits, plane->prec);
        const ReportedFacts facts{planes[0] == planes[1] ? 1 : 3, static_cast<std::int32_t>(bits)};
        report.resize(sizeof facts);
        std::memcpy(report.data(), &facts, sizeof facts);
        return true;
    }

private:
    // OpenJPEG's reading of the headers, which must agree with SIZ as read for the declaration.
    bool read_header()
    {
        stream_ = input_stream(in_);
        codec_.reset(opj_create_decompress(kind_));
        if (!stream_ || !codec_)
            return false;
        silence(codec_.get());
        opj_dparameters_t parameters;
        opj_set_default_decoder_parameters(&parameters);
        if (!opj_setup_decoder(codec_.get(), &parameters))
            return false;
        // A library built without threads declines; the decode then runs on one thread.
        if (threads_ > 1)
            opj_codec_set_threads(codec_.get(), threads_);
        opj_image_t* raw_image = nullptr;
        const bool header_read = opj_read_header(stream_.get(), codec_.get(), &raw_image);
        image_.reset(raw_image);
        if (!header_read || !image_ || image_->numcomps == 0 ||
            std::int64_t{image_->x1} - image_->x0 != static_cast<std::int64_t>(width_) ||
            std::int64_t{image_->y1} - image_->y0 != static_cast<std::int64_t>(height_))
            return false;
        // Pictures of other colour spaces are not shown, whatever their size.
        switch (image_->color_space) {
        case OPJ_CLRSPC_GRAY:
        case OPJ_CLRSPC_SRGB:
        case OPJ_CLRSPC_UNKNOWN:
        case OPJ_CLRSPC_UNSPECIFIED:
            return true;
        default:
            return false;
        }
    }

public:
    bool palette_ = false;

private:
    ByteCursor in_;
    OPJ_CODEC_FORMAT kind_;
    std::int32_t threads_ = 1;
    StreamPtr stream_;
    CodecPtr codec_;
    ImagePtr image_;
    std::size_t width_ = 0;
    std::size_t height_ = 0;
};

std::optional<std::span<const std::uint8_t>> jp2_read_span(std::span<const std::uint8_t> data);
bool jp2_has_palette(std::span<const std::uint8_t> data);

std::unique_ptr<confined::DecodeSession> open_session(std::span<const std::uint8_t> data, std::string_view format,
                                                      std::int32_t threads)
{
    const auto kind = codec_format(format);
    if (!kind)
        return nullptr;
    // A JP2 file is read no further than its code stream's box, as the lossless reading reads it.
    bool palette = false;
    if (*kind == OPJ_CODEC_JP2) {
        const auto span = jp2_read_span(data);
        if (!span)
            return nullptr;
        data = *span;
        palette = jp2_has_palette(data);
    }
    auto session = std::make_unique<Jpeg2000Session>(data, *kind, threads);
    session->palette_ = palette;
    return session;
}

// A 2 x 2 picture through the session, as a file would go.
void rehearse()
{
    static const std::vector<std::uint8_t> tiny = [] {
        const std::vector<std::uint8_t> planes(12, 128);
        std::vector<std::uint8_t> bytes;
        std::int32_t length = 0;
        jpeg2000_encode_mem_at_rate(planes, 2, 2, 1.0, bytes, length, "jp2");
        return bytes;
    }();
    auto session = open_session(tiny, "jp2", 1);
    confined::Declaration declared;
    std::vector<std::uint8_t> rows(16);
    std::vector<std::uint8_t> report;
    if (session && session->declare(declared))
        session->decode(rows, report);
}

// The declaration from SIZ, read by our own code, here in the program.
bool declare_here(std::span<const std::uint8_t> data, std::string_view format, confined::Declaration& declared)
{
    const auto session = open_session(data, format, 1);
    return session && session->declare(declared);
}

// What OpenJPEG spends is bounded by the decoding process's limits. Measured on 70 encoder files
// (bench/decoder_limits.md): every one needs at most 128 MB + 33 bytes a shown sample with a
// quarter to spare (40 on eight threads), and at most 0.55 s of CPU a million samples.
const confined::DecodingJob kJpeg2000Job{
    "jpeg2000",
    {std::int64_t{128} << 20, 40, 1.0, 4 * 0.55},
    rehearse,
    open_session,
    declare_here,
};

// The decode in the decoding process, with the facts it reports.
struct Decoded {
    confined::Handback handback;
    Jpeg2000Facts facts;
};

Decoded decode(std::span<const std::uint8_t> data, std::int32_t& out_width, std::int32_t& out_height,
               std::string_view format, std::int32_t threads)
{
    Decoded result;
    result.handback = confined::decode(kJpeg2000Job, data, format, threads);
    const confined::Handback& back = result.handback;
    // Known once the colour space has been accepted, even when the decode then fails.
    if (back.ok() || (back.outcome == confined::Outcome::not_decoded && back.report.size() == 1 &&
                      back.report[0] == kSizeKnown)) {
        out_width = static_cast<std::int32_t>(back.declared.width);
        out_height = static_cast<std::int32_t>(back.declared.height);
    }
    ReportedFacts reported;
    if (back.ok() && back.report.size() == sizeof reported && back.declared.bits_per_pixel == kRowBits) {
        std::memcpy(&reported, back.report.data(), sizeof reported);
        result.facts = {out_width, out_height, reported.components, reported.bits};
    } else if (back.ok()) {
        result.handback = {};
        out_width = 0;
        out_height = 0;
    }
    return result;
}

std::int32_t decode_planes(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& planes,
                           std::int32_t& out_width, std::int32_t& out_height, std::string_view format,
                           std::int32_t threads, Jpeg2000Facts* facts)
{
    const Decoded decoded = decode(data, out_width, out_height, format, threads);
    if (!decoded.handback.ok())
        return -1;
    if (facts != nullptr)
        *facts = decoded.facts;
    const auto width = static_cast<std::size_t>(out_width);
    const auto height = static_cast<std::size_t>(out_height);
    const std::size_t pixels = width * height;
    std::vector<std::uint8_t> result(pixels * 3);
    for (std::size_t y = 0; y < height; ++y) {
        const std::uint8_t* in = decoded.handback.rows.row(y);
        for (std::size_t x = 0; x < width; ++x)
            for (std::size_t plane = 0; plane < 3; ++plane)
                result[plane * pixels + y * width + x] = in[3 * x + plane];
    }
    planes = std::move(result);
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
        const Decoded decoded = decode(data, width, height, format, 1);
        if (!decoded.handback.ok())
            return -1;
        facts = decoded.facts;
        return 1;
    });
}

Jpeg2000Rows jpeg2000_decode_rows(std::span<const std::uint8_t> data, std::string_view format, std::int32_t threads)
{
    Jpeg2000Rows result;
    try {
        Decoded decoded = decode(data, result.width, result.height, format, threads);
        if (decoded.handback.ok()) {
            result.rows = std::move(decoded.handback.rows);
            result.facts = decoded.facts;
        }
    } catch (const std::bad_alloc&) {
        result = {};
    }
    return result;
}

const confined::DecodingJob& jpeg2000_decoding_job() { return kJpeg2000Job; }

namespace {

constexpr std::uint32_t kCodeStreamBox = 0x6A703263;  // "jp2c"
constexpr std::uint32_t kHeaderBox = 0x6A703268;      // "jp2h"
constexpr std::uint32_t kPaletteBox = 0x70636C72;     // "pclr"

// Where the first box of a type among the boxes of `data` holds its contents: from `first` to `end`.
struct BoxContents {
    std::size_t first = 0;
    std::size_t end = 0;
};

std::optional<BoxContents> find_box(std::span<const std::uint8_t> data, std::uint32_t wanted)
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
        if (type == wanted)
            return BoxContents{in.position(), start + static_cast<std::size_t>(box_length)};
        in.seek(start + static_cast<std::size_t>(box_length));
    }
    return std::nullopt;
}

std::optional<std::span<const std::uint8_t>> jp2_code_stream(std::span<const std::uint8_t> data)
{
    const auto box = find_box(data, kCodeStreamBox);
    if (!box)
        return std::nullopt;
    return data.subspan(box->first, box->end - box->first);
}

// Whether a JP2 file's header box holds a palette, which makes colour of one component.
bool jp2_has_palette(std::span<const std::uint8_t> data)
{
    const auto header = find_box(data, kHeaderBox);
    return header && find_box(data.subspan(header->first, header->end - header->first), kPaletteBox).has_value();
}

// The file up to the end of its code stream's box: what the decoder is given.
std::optional<std::span<const std::uint8_t>> jp2_read_span(std::span<const std::uint8_t> data)
{
    const auto box = find_box(data, kCodeStreamBox);
    if (!box)
        return std::nullopt;
    return data.first(box->end);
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
