// A transaction file from the fuzzer, parsed, then every image record decoded and every minutiae
// overlay drawn: the picture paths must refuse what they cannot show without overreading.

#include "record_library/images/picture_threads.h"
#include "record_library/images/record_image_decoding.h"
#include "record_library/images/type9_overlays.h"
#include "record_library/model/record_library.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool ready = [] {
        setenv("XDG_CONFIG_HOME", "/tmp/quorstel-fuzz-config", 1);
        record_library::initRecordLibrary();
        // One thread: an input replays exactly as it ran, and the threads are tested elsewhere.
        record_library::setPictureThreadCount(1);
        return true;
    }();
    (void)ready;
    if (record_library::loadNistBuffer(std::span<const std::uint8_t>(data, size)) != 1)
        return 0;
    // The pass over every present type, as the main window runs it, then every type's decoder
    // and the overlays on their own, which also take the types the file does not list.
    record_library::decodeChangedImages();
    for (std::int32_t type : {3, 4, 5, 6, 7, 8, 10, 13, 14, 15, 16, 17, 99})
        record_library::decodeRecordImages(type);
    record_library::drawType9MinutiaeOverlays();
    return 0;
}
