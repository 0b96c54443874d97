#pragma once
// Labels of Type-2 fields under three naming schemes: 0 numbers only, 1 Interpol, 2 FBI.

#include "record_library/model/field_grid.h"

#include <cstdint>
#include <memory>

namespace record_library {

// Fills library().type2_field_names_grid under the scheme (any other value acts as 0). Records
// created afterwards take these labels; existing ones keep theirs.
void fillType2FieldNames(std::int32_t mode);

// The shared label table of a scheme (16384 rows), built once.
std::shared_ptr<const GridLabels> type2FieldLabels(std::int32_t mode);

}  // namespace record_library
