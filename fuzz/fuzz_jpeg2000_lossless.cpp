// The JPEG 2000 packet-header reader that tells lossless data from lossy, over arbitrary bytes (a
// JP2 file or a bare code stream): it reads headers only, so it runs fast on any input.
#include "codec/jpeg/jpeg2000.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto lossless = codec::jpeg2000_lossless({data, size});
    // Anything said either way must at least hold a code stream.
    if (lossless.has_value() && !codec::jpeg2000_code_stream({data, size}))
        __builtin_trap();
    return 0;
}
