/*
 * Turns the codes of image records into the names shown for them. Compression codes are looked up
 * by number in the tables of compression_codes.h and fall back to "Unknown". Finger positions and
 * impression types are matched as text against two local tables searched in order, and an unlisted
 * code gives an empty view.
 */
#include "record_library/model/code_tables.h"

#include "record_library/model/compression_codes.h"

#include <utility>

namespace record_library {

namespace {

using Entry = std::pair<std::string_view, std::string_view>;

// Codes 15 to 18 and 20 to 254 have no row, so they give the empty text.
constexpr Entry kFingerPositions[] = {
    {"0", "Unknown"},
    {"1", "Right thumb"},
    {"2", "Right index finger"},
    {"3", "Right middle finger"},
    {"4", "Right ring finger"},
    {"5", "Right little finger"},
    {"6", "Left thumb"},
    {"7", "Left index finger"},
    {"8", "Left middle finger"},
    {"9", "Left ring finger"},
    {"10", "Left little finger"},
    {"11", "Plain right thumb"},
    {"12", "Plain left thumb"},
    {"13", "Plain right four fingers"},
    {"14", "Plain left four fingers"},
    {"19", "EJI or tip"},
    {"255", "Empty"},
};

// Codes 9 and 16 to 19 have no row and give the empty text.
constexpr Entry kImpressionTypes[] = {
    {"0", "Live-scan plain"},
    {"1", "Live-scan rolled"},
    {"2", "Nonlive-scan plain"},
    {"3", "Nonlive-scan rolled"},
    {"4", "Latent impression"},
    {"5", "Latent tracing"},
    {"6", "Latent photo"},
    {"7", "Latent lift"},
    {"8", "Live-scan vertical swipe"},
    {"10", "Live-scan palm"},
    {"11", "Nonlive-scan palm"},
    {"12", "Latent palm impression"},
    {"13", "Latent palm tracing"},
    {"14", "Latent palm photo"},
    {"15", "Latent palm lift"},
    {"20", "Live-scan optical contact plain"},
    {"21", "Live-scan optical contact rolled"},
    {"22", "Live-scan non-optical contact plain"},
    {"23", "Live-scan non-optical contact rolled"},
    {"24", "Live-scan optical contactless plain"},
    {"25", "Live-scan optical contactless rolled"},
    {"26", "Live-scan non-optical contactless plain"},
    {"27", "Live-scan non-optical contactless rolled"},
    {"28", "Other"},
    {"29", "Unknown"},
};

// Returns the name of the first row whose key equals code; no match gives a default-constructed
// view.
template <std::size_t N>
std::string_view lookup(const Entry (&table)[N], std::string_view code)
{
    for (const auto& [key, name] : table) {
        if (key == code)
            return name;
    }
    return {};
}

// A code with no row and a code with an empty label both read "Unknown": binaryCompressionName(2)
// finds the vectorized row, whose label is empty.
std::string_view labelOf(const CompressionCode* code)
{
    return code && !code->label.empty() ? code->label : std::string_view("Unknown");
}

}  // namespace

std::string_view compressionAlgorithmName(std::int32_t code) { return labelOf(greyCompressionCode(code)); }

std::string_view binaryCompressionName(std::int32_t code) { return labelOf(binaryCompressionCode(code)); }

std::string_view fingerPositionName(std::string_view code) { return lookup(kFingerPositions, code); }

std::string_view impressionTypeName(std::string_view code) { return lookup(kImpressionTypes, code); }

}  // namespace record_library
