#pragma once
// The minutiae overlays of the loaded file's Type-9 records.

#include <QImage>

#include <cstdint>

namespace record_library {

// The overlay of the Type-9 record at `type9_index` of its list over `source`, at the given scale
// (units 1 pixels per inch, 2 pixels per centimetre). A record without minutiae grid has no
// minutiae; its cores and deltas are still drawn.
QImage drawMinutiaeOverlay(std::int32_t type9_index, const QImage& source, std::int32_t scale_units,
                           std::int32_t horizontal_scale, std::int32_t vertical_scale);

// Gives every Type-9 record the picture of the Type-4, Type-13 or Type-14 record with its IDC
// (decoding those types first when they are not decoded yet), with the marks drawn when the
// minutiae format is "S". A Type-4 record carries no scale: its WSQ resolution is used, or 500
// pixels per inch when it has none.
void drawType9MinutiaeOverlays();

}  // namespace record_library
