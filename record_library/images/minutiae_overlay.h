#pragma once
// Type-9 minutiae, cores and deltas drawn over the matching fingerprint picture.
//
// Positions in a Type-9 record are in units of 0.01 mm from the picture's lower left corner;
// the scale turns them into pixels: pixels per inch / 2540, pixels per centimetre / 1000.

#include <QImage>
#include <QPoint>

#include <cstdint>
#include <string_view>
#include <vector>

namespace record_library {

struct OverlayScale {
    double sx = 1.0;
    double sy = 1.0;
};

// units 1: pixels per inch, 2: pixels per centimetre; any other unit takes the pixel scales as
// they are.
OverlayScale overlayScale(std::int32_t scale_units, std::int32_t horizontal_scale, std::int32_t vertical_scale);

// One minutia as the minutiae grid holds it (cells that are no number count as 0).
struct MinutiaCell {
    double x = 0;
    double y = 0;
    double theta = 0;
};

struct MinutiaMark {
    QPoint centre;
    QPoint line_end;  // 12 pixels along the ridge direction
};

// Rounding to the nearest integer, halves to the even neighbour.
MinutiaMark minutiaMark(const MinutiaCell& minutia, OverlayScale scale, int picture_height);

// Core or delta positions: groups of 4 characters X, 4 characters Y and one separator. A trailing
// separator (or an empty text) adds no group.
std::vector<QPoint> coreDeltaPositions(std::string_view text, OverlayScale scale, int picture_height);

// The three corners of a delta's triangle around its centre.
std::vector<QPoint> deltaTriangle(QPoint centre);

// The source picture (24-bit RGB) with the marks drawn over it; a null source gives a null picture.
QImage drawMinutiaeMarks(const QImage& source, const std::vector<MinutiaCell>& minutiae, std::string_view cores,
                         std::string_view deltas, OverlayScale scale);

inline constexpr QRgb kMinutiaPenColour = qRgb(255, 0, 0);
inline constexpr QRgb kMinutiaFillColour = qRgb(255, 255, 0);
inline constexpr QRgb kDeltaPenColour = qRgb(0, 128, 0);

}  // namespace record_library
