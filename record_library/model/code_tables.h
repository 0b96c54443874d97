#pragma once
// Names shown for the codes of image records: compression, finger position, impression type.
// Pure functions; every text returned is a static literal.

#include <cstdint>
#include <string_view>

namespace record_library {

// Grey-scale and colour compression code 0..6; "Unknown" otherwise.
std::string_view compressionAlgorithmName(std::int32_t code);
// Binary compression code 0..1; "Unknown" otherwise.
std::string_view binaryCompressionName(std::int32_t code);
// The code as the record objects hold it ("2", "255"); compared exactly, so "02" or " 2" match
// nothing. An unlisted code gives the empty text.
std::string_view fingerPositionName(std::string_view code);
std::string_view impressionTypeName(std::string_view code);

}  // namespace record_library
