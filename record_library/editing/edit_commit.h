#pragma once
// Internal to record editing: the one way an edit becomes the loaded file.

#include "record_library/editing/splice.h"

#include <cstdint>

namespace record_library {

// Builds the new file, swaps it in and parses it. new_record_type: the type whose set of records
// the edit changed (its objects are made anew), or 0. False, reported, with nothing changed, when
// the new file cannot be built.
bool commitEdit(const BufferSplice& splice, std::int32_t new_record_type);

}  // namespace record_library
