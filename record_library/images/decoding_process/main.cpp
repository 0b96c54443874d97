// The decoding process the program starts: every decode by a library this project does not own
// runs in one of its children, confined. It serves the program that started it and nothing else.

#include "codec/confined/confined_decode.h"
#include "codec/jpeg/jpeg2000.h"
#include "codec/raster/gif_image.h"
#include "record_library/images/toolkit_pictures.h"

#include <array>

int main()
{
    const std::array<const confined::DecodingJob*, 3> jobs = {
        &codec::jpeg2000_decoding_job(), &codec::gif_decoding_job(), &record_library::toolkitPictureJob()};
    return confined::serve_decoding_process(jobs);
}
