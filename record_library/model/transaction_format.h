#pragma once
// The separators of a transaction file and the largest file the library holds, for every reader
// and writer of the record library.

#include <cstdint>
#include <limits>

namespace record_library {

inline constexpr std::uint8_t file_separator = 0x1C;    // FS: ends a record
inline constexpr std::uint8_t group_separator = 0x1D;   // GS: ends a field
inline constexpr std::uint8_t record_separator = 0x1E;  // RS: ends a subfield
inline constexpr std::uint8_t unit_separator = 0x1F;    // US: ends an item

// The same bytes as chars, for building field texts.
inline constexpr char kFS = static_cast<char>(file_separator);
inline constexpr char kGS = static_cast<char>(group_separator);
inline constexpr char kRS = static_cast<char>(record_separator);
inline constexpr char kUS = static_cast<char>(unit_separator);

// Offsets are kept in 32-bit fields by the peers, and the loaded file keeps one spare byte.
inline constexpr std::int64_t kMaxTransactionFileLength = std::numeric_limits<std::int32_t>::max() - 1;

}  // namespace record_library
