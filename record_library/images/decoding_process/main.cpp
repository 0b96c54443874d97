// The toolkit's decoding process: the decodes by the toolkit's image readers (and the libraries
// under them) run in its children, confined. It serves the program that started it and nothing
// else.

#include "codec/confined/confined_decode.h"
#include "record_library/images/toolkit_pictures.h"

#include <array>

int main()
{
    const std::array<const confined::DecodingJob*, 1> jobs = {&record_library::toolkitPictureJob()};
    // Fewer forked ahead: a transaction holds few pictures of these formats.
    return confined::serve_decoding_process(jobs, 2);
}
