#pragma once
// Module-wide settings of the codec library, shared by both windows: WSQ bit rate, resolution and
// comment, the raw Type-8 parameters of ".bin" files, what the last WSQ decode reported, and the
// TIFF option accessors (kept for the windows; no writer reads them).

#include <cstdint>
#include <optional>
#include <string>

namespace codec {

struct CodecSettings {
    double wsq_bitrate = 0.75;
    std::int32_t image_ppi = 500;
    std::int32_t wsq_depth = 8;
    std::optional<std::string> image_comment;  // nullopt: no comment set
    std::int32_t raw_type8_width = 0;
    std::int32_t raw_type8_height = 0;
    std::int32_t raw_type8_compression = 0;  // 0 packed bits, 1 Group 4
    std::int32_t last_wsq_encoder_number = 0;
    std::int32_t last_wsq_software_number = 0;
    std::int32_t tiff_mode = 0;
    std::uint16_t tiff_mode_option = 2;
    std::int32_t tiff_extra_option = 0;
    // Whether wsq_encode_image / wsq_decode_image have succeeded once yet (the decode's flag is
    // state the call interface is named with; nothing reads it yet).
    bool wsq_encode_succeeded_once = false;
    bool wsq_decode_succeeded_once = false;
};

// The one instance.
CodecSettings& codec_settings();
// Every module-wide state of the codec library (these settings, the raster and the bitonal
// state) back to its start. The record library's reset calls it; codec test fixtures start with it.
void reset_codec_state();

void set_wsq_bitrate(double bitrate);
double get_wsq_bitrate();
void set_image_ppi(std::int32_t ppi);
std::int32_t get_image_ppi();
// Keeps its own copy; the pointer handed out stays valid until the next set or free.
void set_image_comment(const char* text);
const char* get_image_comment();
void free_image_comment();
std::int32_t get_wsq_software_number();
void set_raw_type8_params(std::int32_t width, std::int32_t height, std::int32_t compression);
std::int32_t return_one();

std::int32_t get_tiff_mode();
std::int32_t get_tiff_mode_choice();
std::int32_t set_tiff_mode(std::int32_t value);
void set_tiff_mode_choice(std::int32_t choice);
std::uint16_t get_tiff_mode_option();
std::uint16_t get_tiff_mode_option_u16();
std::uint16_t set_tiff_mode_option(std::uint16_t value);
std::int32_t set_tiff_mode_option_int(std::int32_t value);
std::int32_t set_tiff_extra_option(std::int32_t value);
void tiff_options_noop();

}  // namespace codec
