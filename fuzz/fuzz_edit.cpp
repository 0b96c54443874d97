// Edits of every kind on arbitrary loaded bytes: nothing may crash or read outside the file, and a
// refused edit must leave the bytes as they were. The last four input bytes vary the edits.

#include "record_library/editing/record_editing.h"
#include "record_library/model/record_library.h"
#include "tests/record_library/editing/edit_script.cpp"

#include <cstdint>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace record_library;
    static const bool ready = [] {
        initRecordLibrary();
        library().show_error_messages = 0;
        return true;
    }();
    (void)ready;
    std::uint32_t seed = 0;
    for (std::size_t i = size >= 4 ? size - 4 : 0; i < size; ++i)
        seed = (seed << 8) | data[i];
    if (loadNistBuffer(std::span(data, size)) != 1)
        return 0;
    editing_test::runEditScript(seed, [](const char*, std::int32_t, bool refused, const std::vector<std::uint8_t>& before) {
        const RecordLibrary& lib = library();
        if (refused && !std::equal(before.begin(), before.end(), lib.buffer.begin(), lib.buffer.begin() + lib.buffer_length))
            std::abort();
        if (refused && before.size() != static_cast<std::size_t>(lib.buffer_length))
            std::abort();
    });
    return 0;
}
