#pragma once
// Finds the binary image records (Types 3 to 8) of a transaction file by walking the records
// listed in the Type-1 content field, without the record parser: tagged records are skipped by
// their "N.001:" length, binary ones by their 4-byte length.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace test_support {

struct BinaryRecord {
    int type = 0;
    std::int32_t width = 0;        // HLL
    std::int32_t height = 0;       // VLL
    std::int32_t compression = 0;  // GCA of Types 3-6, SRT of Type 8
    std::span<const std::uint8_t> image;
};

// The binary records of file, in file order; empty when the file cannot be walked.
std::vector<BinaryRecord> binary_records(std::span<const std::uint8_t> file);

}  // namespace test_support
