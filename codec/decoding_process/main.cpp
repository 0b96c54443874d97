// The codec's decoding process: the decodes by OpenJPEG and giflib run in its children, confined.
// It maps the codec's libraries and nothing of the toolkit's, so its children fork quickly and
// hold little code. It serves the program that started it and nothing else.

#include "codec/confined/confined_decode.h"
#include "codec/jpeg/jpeg2000.h"
#include "codec/raster/gif_image.h"

#include <array>

int main()
{
    const std::array<const confined::DecodingJob*, 2> jobs = {&codec::jpeg2000_decoding_job(),
                                                              &codec::gif_decoding_job()};
    // A tenprint card's 14 pictures start without waiting for a fork, on any number of cores; a
    // waiting child holds about 9 MB.
    return confined::serve_decoding_process(jobs, 14);
}
