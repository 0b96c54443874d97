/*
 * Lists the ordinary pictures and the JPEG 2000 option sets made from them, and builds the shell
 * commands that produce each. An ImageMagick convert command writes a picture as PPM or PGM into a
 * folder, and an opj_compress command turns that file into the set's .jp2 or .j2k file in the same
 * folder. A set names its picture only by name, so the two-argument command looks it up and throws
 * when none matches. A picture's file must be written before its sets' commands run.
 */
#include "ordinary_jpeg2000.h"

#include <stdexcept>

namespace test_support {

std::vector<OrdinaryPicture> ordinary_pictures()
{
    // Only grey2000x16 gives a fifth field, its sample depth of 16; the others take the struct's
    // default. For the caps: 3 x 6688^2 = 134,184,192 and 11585^2 = 134,212,225, both just under
    // 2^27 = 134,217,728.
    return {
        {"grey256", 256, 256, false},          {"colour256", 256, 256, true},
        {"grey2000", 2000, 2000, false},       {"colour2000", 2000, 2000, true},
        {"grey2000x16", 2000, 2000, false, 16}, {"colour4000x3000", 4000, 3000, true},
        {"grey8000", 8000, 8000, false},       {"colour6688", 6688, 6688, true},  // 3 x 6688^2 < 2^27
        {"grey11585", 11585, 11585, false},    // 11585^2 < 2^27, the decoder's sample cap
    };
}

std::vector<OrdinaryJpeg2000> ordinary_jpeg2000_option_sets()
{
    std::vector<OrdinaryJpeg2000> sets;
    // The extension defaults to jp2; only the two codestream sets pass j2k.
    const auto add = [&](std::string name, std::string picture, std::string options, std::string extension = "jp2") {
        sets.push_back({std::move(name), std::move(picture), std::move(options), std::move(extension)});
    };
    // opj_compress halves the last precinct size given for each lower resolution, down to sizes its
    // own decoder refuses: small precincts are given for all six resolutions.
    const std::string precincts16 = "-c [16,16],[16,16],[16,16],[16,16],[16,16],[16,16]";
    // Defaults: lossless, six resolutions, one tile, 64 x 64 code-blocks.
    for (const char* picture : {"grey256", "colour256", "grey2000", "colour2000", "grey2000x16"})
        add(std::string(picture) + "-lossless", picture, "");
    // Tiles of 16 and 32 are coded with one resolution ("-n 1"); the larger tiles keep the default
    // six.
    for (const int tile : {16, 32, 64, 128, 256, 1024}) {
        const std::string t = std::to_string(tile);
        add("colour2000-tiles" + t, "colour2000", "-t " + t + "," + t + (tile < 64 ? " -n 1" : ""));
    }
    add("grey2000-tiles64", "grey2000", "-t 64,64 -n 3");
    add("grey2000-tiles256", "grey2000", "-t 256,256");
    add("colour256-tiles16", "colour256", "-t 16,16 -n 1");
    // Each ratio in the comma list is one quality layer, so these sets carry 1, 3, 7 and 16
    // layers.
    for (const char* rates : {"50", "20,10,1", "100,50,20,10,5,2,1", "200,100,80,60,40,30,20,15,10,8,6,5,4,3,2,1"}) {
        const std::string r = rates;
        // Names take the count of sets added so far: with 14 sets before this loop, the names run
        // colour2000-rates14, grey2000-rates15, and so on up to 21. Adding a set earlier in the
        // list renames all of them.
        add("colour2000-rates" + std::to_string(sets.size()), "colour2000", "-r " + r);
        add("grey2000-rates" + std::to_string(sets.size()), "grey2000", "-r " + r);
    }
    add("colour2000-irreversible50", "colour2000", "-I -r 50");
    add("colour2000-irreversible10", "colour2000", "-I -r 10");
    add("grey2000-irreversible-psnr40", "grey2000", "-I -q 40");
    add("colour2000-precincts256", "colour2000", "-c [256,256],[256,256],[128,128]");
    add("colour2000-precincts64", "colour2000", "-c [64,64],[64,64],[32,32]");
    add("colour2000-precincts16", "colour2000", precincts16);
    add("grey2000-precincts32", "grey2000", "-c [32,32] -r 20,5,1");
    for (const int block : {4, 8, 16, 32, 64}) {
        const std::string b = std::to_string(block);
        add("colour2000-blocks" + b, "colour2000", "-b " + b + "," + b);
    }
    add("grey2000-blocks4", "grey2000", "-b 4,4");
    // 16 x 256 = 4096 samples, the largest code-block area JPEG 2000 allows, in a very unequal
    // shape.
    add("grey2000-blocks16x256", "grey2000", "-b 16,256");
    // The two that pay most for their code-blocks and precincts.
    add("colour2000-precincts16-blocks4-lossless", "colour2000", precincts16 + " -b 4,4");
    add("colour2000-precincts16-blocks4-rate50", "colour2000", precincts16 + " -b 4,4 -r 50");
    for (const char* order : {"LRCP", "RLCP", "RPCL", "PCRL", "CPRL"}) {
        const std::string o = order;
        // All five progression orders, each with three layers and 64 x 64 precincts, so the order
        // has packets to rearrange.
        add("colour2000-" + o, "colour2000", "-p " + o + " -r 40,10,1 -c [64,64]");
    }
    add("grey2000-PCRL-precincts16", "grey2000", "-p PCRL " + precincts16 + " -r 20,1");
    add("colour2000-sop-eph", "colour2000", "-SOP -EPH -r 20,10,1");
    for (const char* part : {"R", "C", "L"}) {
        const std::string p = part;
        // The -TP flag splits each 256 x 256 tile into tile-parts by resolution, component or
        // layer.
        add("colour2000-tileparts" + p, "colour2000", "-t 256,256 -TP " + p + " -r 20,5,1");
    }
    for (const int levels : {1, 2, 3, 8}) {
        const std::string n = std::to_string(levels);
        add("colour2000-resolutions" + n, "colour2000", "-n " + n);
    }
    add("colour2000-no-colour-transform", "colour2000", "-mct 0");
    // 63 sets all six code-block mode flags that -M sums (1 + 2 + 4 + 8 + 16 + 32).
    add("colour2000-modes", "colour2000", "-M 63");
    add("grey2000-codestream", "grey2000", "", "j2k");
    add("colour2000-codestream-rate20", "colour2000", "-r 20", "j2k");
    add("colour4000x3000-lossless", "colour4000x3000", "");
    add("colour4000x3000-tiles16-lossless", "colour4000x3000", "-t 16,16 -n 1");
    add("colour4000x3000-irreversible20", "colour4000x3000", "-I -r 20");
    add("colour4000x3000-tiles1024-rates", "colour4000x3000", "-t 1024,1024 -r 40,10,1");
    add("grey8000-lossless", "grey8000", "");
    add("grey8000-irreversible20", "grey8000", "-I -r 20");
    add("grey8000-tiles1024", "grey8000", "-t 1024,1024");
    add("grey8000-precincts64-PCRL", "grey8000", "-p PCRL -c [64,64] -r 20,1");
    add("colour6688-lossless", "colour6688", "");
    add("colour6688-irreversible10", "colour6688", "-I -r 10");
    add("grey11585-lossless", "grey11585", "");
    add("grey11585-irreversible20", "grey11585", "-I -r 20");
    return sets;
}

namespace {

// Both commands build the picture's file name here, so the file convert writes is the one
// opj_compress reads.
std::filesystem::path picture_path(const OrdinaryPicture& picture, const std::filesystem::path& folder)
{
    return folder / (picture.name + (picture.colour ? ".ppm" : ".pgm"));
}

}  // namespace

std::string ordinary_picture_command(const OrdinaryPicture& picture, const std::filesystem::path& folder)
{
    // Smooth plasma, enlarged, with a little noise: what a photograph costs a lossless coder.
    const std::string size = std::to_string(picture.width) + "x" + std::to_string(picture.height);
    // The fixed seed makes each run produce the same noise. "!" forces the exact size regardless
    // of aspect ratio, and -depth sets the bits per sample written.
    return "convert -seed 7 -size 1000x1000 plasma:fractal -resize " + size + "! -attenuate 0.4 +noise Gaussian" +
           (picture.colour ? "" : " -colorspace Gray") + " -depth " + std::to_string(picture.bits) + " " +
           picture_path(picture, folder).string();
}

std::string ordinary_jpeg2000_command(const OrdinaryJpeg2000& set, const std::filesystem::path& folder)
{
    // The first picture with a matching name is used.
    for (const OrdinaryPicture& picture : ordinary_pictures())
        if (picture.name == set.picture)
            return ordinary_jpeg2000_command(set, picture, folder);
    throw std::invalid_argument("no picture " + set.picture);
}

std::string ordinary_jpeg2000_command(const OrdinaryJpeg2000& set, const OrdinaryPicture& picture,
                                      const std::filesystem::path& folder)
{
    // Options are inserted verbatim; an empty string leaves only the input and output, which gives
    // opj_compress's defaults.
    return "opj_compress -i " + picture_path(picture, folder).string() + " " + set.options + " -o " +
           (folder / (set.name + "." + set.extension)).string();
}

}  // namespace test_support
