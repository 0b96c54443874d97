#pragma once
// Internal: the shared label tables of each record type's field grid, built once.

#include "record_library/model/field_grid.h"

#include <cstdint>
#include <memory>

namespace record_library {

// Type-1 grid of row_count rows (rows 1 to 18 labelled where they exist).
std::shared_ptr<const GridLabels> type1GridLabels(std::int32_t row_count);
// Binary records: Types 3 to 6 (9 rows), 7 (10 rows), 8 (8 rows).
std::shared_ptr<const GridLabels> binaryGridLabels(std::int32_t record_type);
// Tagged image records: Types 10, 13 to 17 and 99 (999 rows).
std::shared_ptr<const GridLabels> taggedGridLabels(std::int32_t record_type);
// Type 9 (999 rows, rows 1 to 12 labelled).
std::shared_ptr<const GridLabels> type9GridLabels();

}  // namespace record_library
