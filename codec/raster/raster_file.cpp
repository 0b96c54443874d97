/*
 * Gives the raster readers and writers one file path and one failure path. A reader runs through
 * read_file, which loads the whole file, and then run_decoder. run_decoder calls the decoder, maps
 * allocation exceptions to kRasterNoMemory, empties the record on any non-zero code and stores
 * that code with set_last_image_error. The placed overloads only bind a TrueColourPlace into a
 * two-argument lambda. Writers run their encoder through write_raster_file, which saves the bytes
 * atomically only after the encoder returns 0.
 */
#include "codec/raster/raster_file.h"

#include "codec/files/atomic_write.h"
#include "codec/files/whole_file_read.h"
#include "codec/raster/raster_runs.h"

#include <atomic>
#include <new>
#include <stdexcept>

namespace codec {

namespace {

// The pointer is process-wide and loaded with relaxed ordering, so no other data is published
// through it.
std::atomic<RasterWalkWatch> walk_watch{nullptr};

using bound_decoder = std::function<std::int32_t(std::span<const std::uint8_t>, bitmap_image&)>;

std::int32_t run_decoder(const bound_decoder& decoder, std::span<const std::uint8_t> data, bitmap_image* record)
{
    set_last_image_error(0);
    if (record == nullptr) {
        set_last_image_error(kRasterNullRecord);
        return kRasterNullRecord;
    }
    std::int32_t code = 0;
    try {
        // Exceptions other than bad_alloc and length_error pass on to the caller.
        code = decoder(data, *record);
    } catch (const std::bad_alloc&) {
        code = kRasterNoMemory;
    } catch (const std::length_error&) {
        code = kRasterNoMemory;
    }
    // Any failing code, including one from an exception, empties the record, so callers never see
    // a half-decoded picture.
    if (code != 0)
        free_bitmap_image(*record);
    set_last_image_error(code);
    return code;
}

std::int32_t read_file(const bound_decoder& decoder, const char* path, bitmap_image* record)
{
    set_last_image_error(0);
    if (record == nullptr) {
        set_last_image_error(kRasterNullRecord);
        return kRasterNullRecord;
    }
    std::vector<std::uint8_t> bytes;
    std::int32_t code = load_raster_file(path, bytes);
    if (code != 0) {
        // A load failure also empties the record, just as a decoder failure does.
        free_bitmap_image(*record);
        set_last_image_error(code);
        return code;
    }
    return run_decoder(decoder, bytes, record);
}

}  // namespace

void watch_raster_walks(RasterWalkWatch watch) { walk_watch.store(watch, std::memory_order_relaxed); }

void add_raster_packets_walked(std::uint64_t packets)
{
    if (const RasterWalkWatch watch = walk_watch.load(std::memory_order_relaxed))
        watch(packets);
}

std::int32_t load_raster_file(const char* path, std::vector<std::uint8_t>& bytes)
{
    bytes.clear();
    if (path == nullptr)
        return kRasterCannotOpen;
    const WholeFileRead read = read_whole_file(path, bytes, kMaxRasterFileBytes);
    std::int32_t code = 0;
    // Every ReadFailure maps to a code, and bytes is cleared again because a failed read may have
    // filled part of it.
    switch (read.failure) {
    case ReadFailure::None:
        return 0;
    case ReadFailure::NotFound:
    case ReadFailure::Folder:
    case ReadFailure::DanglingLink:
    case ReadFailure::LinkLoop:
    case ReadFailure::NotAccessible:
        code = kRasterCannotOpen;
        break;
    case ReadFailure::NotRegular:
        code = kRasterNotRegularFile;
        break;
    case ReadFailure::TooLarge:
    case ReadFailure::NoMemory:
        code = kRasterNoMemory;
        break;
    case ReadFailure::ShortRead:
        code = kRasterReadError;
        break;
    }
    bytes.clear();
    return code;
}

std::int32_t save_raster_file(const char* path, std::span<const std::uint8_t> bytes)
{
    if (path == nullptr || *path == '\0')
        return kRasterCannotOpen;
    const AtomicWriteResult result = write_file_atomically(path, bytes);
    // A target that is not a regular file is reported ahead of a failed create, and a write
    // failure can only follow a successful create.
    if (result.not_regular)
        return kRasterNotRegularFile;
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
        // Only bad_alloc is caught here, and a failing encoder leaves the file untouched because
        // nothing is saved.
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
    return run_decoder(decoder, data, record);
}

std::int32_t read_raster_file(raster_decoder decoder, const char* path, bitmap_image* record)
{
    return read_file(decoder, path, record);
}

std::int32_t run_raster_decoder(placed_raster_decoder decoder, std::span<const std::uint8_t> data,
                                bitmap_image* record, const TrueColourPlace& place)
{
    // The lambda holds place by reference, which lasts long enough because run_decoder finishes
    // within this call.
    return run_decoder([&](std::span<const std::uint8_t> bytes, bitmap_image& r) { return decoder(bytes, r, place); },
                       data, record);
}

std::int32_t read_raster_file(placed_raster_decoder decoder, const char* path, bitmap_image* record,
                              const TrueColourPlace& place)
{
    return read_file([&](std::span<const std::uint8_t> bytes, bitmap_image& r) { return decoder(bytes, r, place); },
                     path, record);
}

}  // namespace codec
