// Loading a transaction file from memory: the parse and every query over what it built.
// The last input byte chooses whether the buffer is parsed a second time into the same objects
// (the refill that record editing runs).

#include "record_library/model/record_library.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Keep the library's settings folder away from the user's.
    const auto config = std::filesystem::temp_directory_path() / "quorstel-fuzz-config";
    std::filesystem::create_directories(config);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    record_library::initRecordLibrary();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace record_library;
    if (loadNistBuffer(std::span(data, size)) != 1)
        return 0;
    if (size > 0 && (data[size - 1] & 1)) {
        setCreateObjectsFlags(0);
        parseAllRecords();
    }
    for (std::int32_t type : kRecordTypes) {
        if (!isRecordTypePresent(type))
            continue;
        const std::int32_t count = getRecordCount(type);
        for (std::int32_t n = 1; n <= count; ++n) {
            const std::int32_t idc = getRecordIdc(type, n);
            getFieldValue(type, idc, 2, {});
            getFieldValue(type, idc, -1, "HLL");
            if (type != 2)
                getRecordFieldsTextLength(type, idc);
            const std::uint8_t* image = getRecordImageData(type, idc);
            const std::int64_t length = getRecordImageDataLength(type, idc);
            // Touch both ends of the image so that a wrong length shows.
            if (image && length > 0) {
                volatile std::uint8_t first = image[0];
                volatile std::uint8_t last = image[length - 1];
                (void)first;
                (void)last;
            }
        }
    }
    return 0;
}
