/*
 * Maps Type-9 minutia, core and delta positions from record units to picture pixels and paints
 * them onto an RGB888 copy of the picture. Each position is scaled, rounded half to even and
 * flipped vertically, because record Y grows upward from the bottom edge while picture rows grow
 * downward. drawMinutiaeMarks takes a mark from minutiaMark for each minutia and positions from
 * coreDeltaPositions for the core and delta texts. It then draws circles, squares and triangles in
 * fixed pen colours.
 */
#include "record_library/images/minutiae_overlay.h"

#include <QPainter>
#include <QPen>

#include <cmath>
#include <numbers>

namespace record_library {

namespace {

int roundHalfEven(double value)
{
    const double rounded = std::nearbyint(value);  // default mode: to nearest, ties to even
    // NaN fails both comparisons, so it gives 0, as does any result outside the int range, instead
    // of reaching an undefined cast.
    if (!(rounded > -2147483648.0 && rounded < 2147483647.0))
        return 0;
    return static_cast<int>(rounded);
}

// The number in up to 4 characters from `offset`; 0 when they are no number or lie beyond the text.
int fourCharacterNumber(std::string_view text, std::size_t offset)
{
    // An offset past the end gives 0, and a short last field reads only the characters left, so
    // "12" gives 12.
    if (offset >= text.size())
        return 0;
    const std::string_view digits = text.substr(offset, 4);
    int value = 0;
    for (char c : digits) {
        // Any non-digit, a space or sign included, makes the whole field 0.
        if (c < '0' || c > '9')
            return 0;
        value = value * 10 + (c - '0');
    }
    return value;
}

QPoint scaledPosition(double x, double y, OverlayScale scale, int picture_height)
{
    // Example: y = 100 with sy = 0.2 in a 500-row picture lands on row 500 - 20 = 480.
    return {roundHalfEven(x * scale.sx), picture_height - roundHalfEven(y * scale.sy)};
}

QRect markSquare(QPoint centre) { return QRect(centre.x() - 4, centre.y() - 4, 8, 8); }

}  // namespace

OverlayScale overlayScale(std::int32_t scale_units, std::int32_t horizontal_scale, std::int32_t vertical_scale)
{
    switch (scale_units) {
    case 1:
        // Example: 500 pixels per inch gives 500 / 2540, about 0.197 pixels per record unit.
        return {horizontal_scale / 2540.0, vertical_scale / 2540.0};
    case 2:
        return {horizontal_scale / 1000.0, vertical_scale / 1000.0};
    default:
        return {static_cast<double>(horizontal_scale), static_cast<double>(vertical_scale)};
    }
}

MinutiaMark minutiaMark(const MinutiaCell& minutia, OverlayScale scale, int picture_height)
{
    const QPoint centre = scaledPosition(minutia.x, minutia.y, scale, picture_height);
    // Traced: theta 0 gives angle pi, so the line runs 12 pixels left; theta 90 gives pi/2, and
    // since rows grow downward the line runs 12 pixels down.
    const double angle = std::numbers::pi - minutia.theta * std::numbers::pi / 180.0;
    const QPoint end(centre.x() + roundHalfEven(12 * std::cos(angle)), centre.y() + roundHalfEven(12 * std::sin(angle)));
    return {centre, end};
}

std::vector<QPoint> coreDeltaPositions(std::string_view text, OverlayScale scale, int picture_height)
{
    std::vector<QPoint> positions;
    // Whole or partial groups only: a separator after the last group starts no new one.
    const std::size_t groups = (text.size() + 8) / 9;
    // Example: 17 or 18 characters give 2 groups and 19 give 3, the third reading only what is
    // left.
    for (std::size_t g = 0; g < groups; ++g) {
        const int x = fourCharacterNumber(text, 9 * g);
        const int y = fourCharacterNumber(text, 9 * g + 4);
        positions.push_back(scaledPosition(x, y, scale, picture_height));
    }
    return positions;
}

std::vector<QPoint> deltaTriangle(QPoint centre)
{
    const double angles[] = {0.5235987912027583, 2.6179938155736564, -std::numbers::pi / 2};
    std::vector<QPoint> corners;
    for (double angle : angles)
        corners.emplace_back(centre.x() + roundHalfEven(6 * std::cos(angle)), centre.y() + roundHalfEven(6 * std::sin(angle)));
    return corners;
}

QImage drawMinutiaeMarks(const QImage& source, const std::vector<MinutiaCell>& minutiae, std::string_view cores,
                         std::string_view deltas, OverlayScale scale)
{
    if (source.isNull())
        return {};
    // Painting goes on a converted copy, so the caller's picture is untouched, and the height is
    // taken from it for the vertical flip.
    QImage overlay = source.convertToFormat(QImage::Format_RGB888);
    const int height = overlay.height();
    QPainter painter(&overlay);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(QColor(kMinutiaPenColour), 2));
    painter.setBrush(Qt::NoBrush);

    for (const MinutiaCell& minutia : minutiae) {
        const MinutiaMark mark = minutiaMark(minutia, scale, height);
        painter.setBrush(QColor(kMinutiaFillColour));
        painter.drawEllipse(markSquare(mark.centre));
        painter.drawLine(mark.centre, mark.line_end);
    }

    // The brush stays as the minutiae left it: filled yellow after any minutia, clear otherwise.
    painter.setPen(QPen(QColor(kMinutiaPenColour), 2));
    for (QPoint core : coreDeltaPositions(cores, scale, height)) {
        painter.drawEllipse(markSquare(core));
        painter.drawRect(markSquare(core));
    }

    painter.setPen(QPen(QColor(kDeltaPenColour), 2));
    for (QPoint delta : coreDeltaPositions(deltas, scale, height)) {
        painter.drawEllipse(markSquare(delta));
        const auto corners = deltaTriangle(delta);
        painter.drawLine(corners[0], corners[1]);
        painter.drawLine(corners[1], corners[2]);
        painter.drawLine(corners[2], corners[0]);
    }
    painter.end();
    return overlay;
}

}  // namespace record_library
