#include "codec/raster/raster_file.h"

#include "codec/file_io.h"

#include <cstdio>
#include <new>
#include <stdexcept>

namespace codec {

std::int32_t load_raster_file(const char* path, std::vector<std::uint8_t>& bytes)
{
    bytes.clear();
    if (path == nullptr)
        return kRasterCannotOpen;
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr)
        return kRasterCannotOpen;
    std::int32_t code = 0;
    long size = -1;
    if (std::fseek(file, 0, SEEK_END) == 0)
        size = std::ftell(file);
    if (size < 0 || std::fseek(file, 0, SEEK_SET) != 0) {
        code = kRasterReadError;
    } else if (size > kMaxRasterFileBytes) {
        code = kRasterNoMemory;
    } else {
        try {
            bytes.resize(static_cast<std::size_t>(size));
            if (std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size())
                code = kRasterReadError;
        } catch (const std::bad_alloc&) {
            code = kRasterNoMemory;
        }
    }
    std::fclose(file);
    if (code != 0)
        bytes.clear();
    return code;
}

std::int32_t save_raster_file(const char* path, std::span<const std::uint8_t> bytes)
{
    if (path == nullptr || *path == '\0')
        return kRasterCannotOpen;
    const AtomicWriteResult result = write_file_atomically(path, bytes);
    if (!result.created)
        return kRasterCannotOpen;
    return result.written ? 0 : kRasterWriteError;
}

std::int32_t write_raster_file(const char* path, const std::function<std::int32_t(std::vector<std::uint8_t>&)>& encode)
{
    set_last_image_error(0);
    std::vector<std::uint8_t> bytes;
    std::int32_t code = 0;
    try {
        code = encode(bytes);
    } catch (const std::bad_alloc&) {
        code = kRasterNoMemory;
    }
    if (code == 0)
        code = save_raster_file(path, bytes);
    set_last_image_error(code);
    return code;
}

std::int32_t run_raster_decoder(raster_decoder decoder, std::span<const std::uint8_t> data, bitmap_image* record)
{
    set_last_image_error(0);
    if (record == nullptr) {
        set_last_image_error(kRasterNullRecord);
        return kRasterNullRecord;
    }
    std::int32_t code = 0;
    try {
        code = decoder(data, *record);
    } catch (const std::bad_alloc&) {
        code = kRasterNoMemory;
    } catch (const std::length_error&) {
        code = kRasterNoMemory;
    }
    if (code != 0)
        free_bitmap_image(*record);
    set_last_image_error(code);
    return code;
}

std::int32_t read_raster_file(raster_decoder decoder, const char* path, bitmap_image* record)
{
    set_last_image_error(0);
    if (record == nullptr) {
        set_last_image_error(kRasterNullRecord);
        return kRasterNullRecord;
    }
    std::vector<std::uint8_t> bytes;
    std::int32_t code = load_raster_file(path, bytes);
    if (code != 0) {
        free_bitmap_image(*record);
        set_last_image_error(code);
        return code;
    }
    return run_raster_decoder(decoder, bytes, record);
}

}  // namespace codec
