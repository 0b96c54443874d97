#pragma once
// The loaded file's bytes: a byte vector that grows without zeroing what it grows by. A file is
// read over the new bytes, or an edit copies the new file into them, at once; zeroing them first
// would cost as much again (a batch reads hundreds of files one after the other into one block).

#include "codec/uninitialised_allocator.h"

#include <cstdint>
#include <vector>

namespace record_library {

using ByteBlock = std::vector<std::uint8_t, codec::UninitialisedAllocator<std::uint8_t>>;

}  // namespace record_library
