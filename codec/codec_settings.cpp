/*
 * Holds the library's one CodecSettings instance, created on first use inside codec_settings(),
 * together with the plain getters and setters the windows call on it. reset_codec_state returns
 * it, the raster state and the bitonal state to their defaults in one call. The TIFF accessors map
 * between a choice number and tiff_mode, and get_tiff_mode_choice maps back.
 */
#include "codec/codec_settings.h"

#include "codec/bitonal/bitonal.h"
#include "codec/raster/raster_image.h"

namespace codec {

CodecSettings& codec_settings()
{
    static CodecSettings settings;
    return settings;
}

void reset_codec_state()
{
    codec_settings() = CodecSettings{};
    raster_state() = RasterState{};
    bitonal_state() = BitonalState{};
}

void set_wsq_bitrate(double bitrate) { codec_settings().wsq_bitrate = bitrate; }
double get_wsq_bitrate() { return codec_settings().wsq_bitrate; }
void set_image_ppi(std::int32_t ppi) { codec_settings().image_ppi = ppi; }
std::int32_t get_image_ppi() { return codec_settings().image_ppi; }

void set_image_comment(const char* text)
{
    auto& settings = codec_settings();
    if (text)
        settings.image_comment = std::string(text);
    else
        settings.image_comment.reset();
}

const char* get_image_comment()
{
    const auto& comment = codec_settings().image_comment;
    // nullptr when no comment is set; reset_codec_state also drops the stored string, ending the
    // pointer's life as a set or free would.
    return comment ? comment->c_str() : nullptr;
}

void free_image_comment() { codec_settings().image_comment.reset(); }
std::int32_t get_wsq_software_number() { return codec_settings().last_wsq_software_number; }

void set_raw_type8_params(std::int32_t width, std::int32_t height, std::int32_t compression)
{
    auto& settings = codec_settings();
    settings.raw_type8_width = width;
    settings.raw_type8_height = height;
    settings.raw_type8_compression = compression;
}

std::int32_t return_one() { return 1; }

std::int32_t get_tiff_mode() { return codec_settings().tiff_mode; }

std::int32_t get_tiff_mode_choice()
{
    switch (codec_settings().tiff_mode) {
    // Any other tiff_mode, including one stored directly through set_tiff_mode, reads back as
    // choice 0.
    case 9: return 2;
    case 13: return 1;
    default: return 0;
    }
}

std::int32_t set_tiff_mode(std::int32_t value)
{
    codec_settings().tiff_mode = value;
    return value;
}

void set_tiff_mode_choice(std::int32_t choice)
{
    auto& settings = codec_settings();
    // Only choice 1 touches the option; choices 2 and 0 leave tiff_mode_option as it was.
    if (choice == 1) {
        settings.tiff_mode = 13;
        settings.tiff_mode_option = 2;
    } else if (choice == 2) {
        settings.tiff_mode = 9;
    } else {
        settings.tiff_mode = 0;
    }
}

std::uint16_t get_tiff_mode_option() { return codec_settings().tiff_mode_option; }
std::uint16_t get_tiff_mode_option_u16() { return codec_settings().tiff_mode_option; }

std::uint16_t set_tiff_mode_option(std::uint16_t value)
{
    codec_settings().tiff_mode_option = value;
    return value;
}

std::int32_t set_tiff_mode_option_int(std::int32_t value)
{
    // Keeps only the low 16 bits, so 0x12345 stores 0x2345, yet the full value passed in is
    // returned.
    codec_settings().tiff_mode_option = static_cast<std::uint16_t>(value & 0xFFFF);
    return value;
}

std::int32_t set_tiff_extra_option(std::int32_t value)
{
    codec_settings().tiff_extra_option = value;
    return value;
}

void tiff_options_noop() {}

}  // namespace codec
