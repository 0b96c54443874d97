#pragma once
// Ordinary JPEG 2000 files as encoders make them: opj_compress option sets over a few pictures,
// from 256 x 256 up to the largest the decoder accepts. The files are made on demand (they are
// too large to keep): the limits measured for the decoding process rest on them.

#include <filesystem>
#include <string>
#include <vector>

namespace test_support {

// A source picture: plasma with noise, grey (PGM) or colour (PPM), 8 or 16 bits.
struct OrdinaryPicture {
    std::string name;
    unsigned width = 0, height = 0;
    bool colour = false;
    unsigned bits = 8;
};

struct OrdinaryJpeg2000 {
    std::string name;     // the file's stem
    std::string picture;  // an OrdinaryPicture's name
    std::string options;  // opj_compress options
    std::string extension = "jp2";
};

std::vector<OrdinaryPicture> ordinary_pictures();
std::vector<OrdinaryJpeg2000> ordinary_jpeg2000_option_sets();

// The ImageMagick and opj_compress command lines that make `set` (and its picture, once) in
// `folder`, the output last.
std::string ordinary_picture_command(const OrdinaryPicture& picture, const std::filesystem::path& folder);
std::string ordinary_jpeg2000_command(const OrdinaryJpeg2000& set, const std::filesystem::path& folder);
// The same over another picture than the set names.
std::string ordinary_jpeg2000_command(const OrdinaryJpeg2000& set, const OrdinaryPicture& picture,
                                      const std::filesystem::path& folder);

}  // namespace test_support
