/*
 * Computes where the viewer places its picture, using integer arithmetic on sizes and rectangles
 * with every scaled value floored. It also converts between the zoom factor, its track bar
 * position and its edit text. scrolledLayout first decides which scroll bars the picture needs,
 * then on each axis spans a scrolled area over the view and the picture together. No function
 * keeps state, so they can be called in any order.
 */
#include "image_viewer/zoom_arithmetic.h"

#include <algorithm>
#include <cmath>

namespace image_viewer {

namespace {

// Flooring rather than truncation, so negative values round down: -2.5 gives -3.
int floorToInt(double value) { return static_cast<int>(std::floor(value)); }

// One axis of scrolledLayout: the area from the view's and the picture's first pixel to the last.
struct ScrolledAxis {
    int area;
    int pictureInArea;
    int scroll;
};
ScrolledAxis scrolledAxis(int view, int picturePosition, int pictureExtent)
{
    const int start = std::min(0, picturePosition);
    const int end = std::max(view, picturePosition + pictureExtent);
    // View 800 with the picture at -100 and extent 1200: the area runs from -100 to 1100, so it is
    // 1200 wide, with the picture at 0 and scroll 100. With the picture at 50 and extent 300 it
    // fits: area 800, picture at 50, scroll 0.
    return {end - start, picturePosition - start, -start};
}

bool sticksOut(int view, int picturePosition, int pictureExtent)
{
    return picturePosition < 0 || picturePosition + pictureExtent > view;
}

}  // namespace

double aspectRatioOf(int width, int height)
{
    return height == 0 ? 1.0 : static_cast<double>(width) / static_cast<double>(height);
}

QRect fitToBox(QSize box, double aspectRatio)
{
    int width = std::max(1, box.width() - 20);
    // Box 820 x 620 with ratio 1.5: width 800 and height 533 fit under 600, giving (10, 43, 800,
    // 533). With ratio 0.5 the height 1600 is too tall, so the height becomes 600 and the width
    // 300, at x 260.
    int height = std::max(1, floorToInt(width / aspectRatio));
    if (box.height() - 20 < height) {
        height = std::max(1, box.height() - 20);
        width = std::max(1, floorToInt(height * aspectRatio));
    }
    return {(box.width() - width) / 2, (box.height() - height) / 2, width, height};
}

OriginalSizeAxis originalSizeAxis(int pageExtent, int pictureExtent, int visiblePageExtent)
{
    const int offset = (pageExtent - pictureExtent) / 2;
    // An offset below 1 means the picture fills or exceeds the page, so it sits at 0 and scrolls
    // instead. Page 500, picture 1200 and visible 400 give scroll 400.
    if (offset < 1)
        return {0, std::max(0, (pictureExtent - visiblePageExtent) / 2)};
    return {offset, std::nullopt};
}

std::optional<QRect> zoomStep(const QRect& picture, QSize box, double factor, bool zoomIn)
{
    const double scale = zoomIn ? factor : 1.0 / factor;
    const int width = floorToInt(picture.width() * scale);
    const int height = floorToInt(picture.height() * scale);
    // Both extents are checked after flooring, and a step that overshoots either limit is refused
    // whole rather than clamped.
    auto inRange = [](int extent) { return extent >= kMinZoomExtent && extent <= kMaxZoomExtent; };
    if (!inRange(width) || !inRange(height))
        return std::nullopt;
    // Scaling the offset from the box centre keeps that point fixed. Left 100 in a box 800 wide at
    // scale 1.3 becomes floor(-300 x 1.3) + 400 = 10.
    const int offsetX = floorToInt((picture.left() - box.width() / 2) * scale);
    const int offsetY = floorToInt((picture.top() - box.height() / 2) * scale);
    return QRect(offsetX + box.width() / 2, offsetY + box.height() / 2, width, height);
}

QPoint centreInBox(QSize box, QSize picture)
{
    return {(box.width() - picture.width()) / 2, (box.height() - picture.height()) / 2};
}

QPoint keepPanelInside(const QRect& area, QSize panel, QPoint proposed)
{
    // min is applied first and max last, so a panel larger than the area lands on the area's left
    // or top edge.
    const int x = std::max(area.left(), std::min(proposed.x(), area.left() + area.width() - panel.width()));
    const int y = std::max(area.top(), std::min(proposed.y(), area.top() + area.height() - panel.height()));
    return {x, y};
}

ScrolledLayout scrolledLayout(QSize fullViewport, QSize barExtents, const QRect& picture)
{
    // A bar takes room from the other axis, which may then need its bar too.
    bool horizontal = sticksOut(fullViewport.width(), picture.left(), picture.width());
    bool vertical = sticksOut(fullViewport.height(), picture.top(), picture.height());
    // Each axis is rechecked at most once. A horizontal bar shortens the height, which may then
    // need a vertical bar. If the vertical bar is found first, the reduced width decides the
    // horizontal one.
    if (horizontal && !vertical)
        vertical = sticksOut(fullViewport.height() - barExtents.height(), picture.top(), picture.height());
    if (vertical && !horizontal)
        horizontal = sticksOut(fullViewport.width() - barExtents.width(), picture.left(), picture.width());
    const QSize viewport(fullViewport.width() - (vertical ? barExtents.width() : 0),
                         fullViewport.height() - (horizontal ? barExtents.height() : 0));
    const ScrolledAxis x = scrolledAxis(viewport.width(), picture.left(), picture.width());
    const ScrolledAxis y = scrolledAxis(viewport.height(), picture.top(), picture.height());
    return {viewport, {x.area, y.area}, {x.pictureInArea, y.pictureInArea}, {x.scroll, y.scroll}};
}

double zoomFactorOfTrackBar(int position) { return position / 10.0 + 1.0; }

int trackBarPositionOfZoom(double value)
{
    const int position = floorToInt((value - 1.0) * 10.0 + 1e-9);
    // Factor 1.3 gives 2.9999999999999996 + 1e-9, which floors to 3. A factor of 1.05 floors to 0
    // and is clamped to 1, and 2.0 gives 10.
    return std::clamp(position, kZoomTrackBarMin, kZoomTrackBarMax);
}

ZoomEditResult checkZoomEditText(const QString& text, QChar decimalSeparator)
{
    if (text.isEmpty())
        return {};
    QString normalised = text;
    if (decimalSeparator != QLatin1Char('.')) {
        if (normalised.contains(QLatin1Char('.')))
            return {ZoomEditVerdict::NotNumber, 0.0};
        normalised.replace(decimalSeparator, QLatin1Char('.'));
    }
    bool ok = false;
    const double value = normalised.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return {ZoomEditVerdict::NotNumber, 0.0};
    // Both bounds are inclusive, so 1.0 and 2.0 are accepted.
    if (value < 1.0)
        return {ZoomEditVerdict::TooSmall, value};
    if (value > 2.0)
        return {ZoomEditVerdict::TooLarge, value};
    return {ZoomEditVerdict::Accepted, value};
}

QString zoomEditText(double value, QChar decimalSeparator)
{
    QString text = QString::number(value, 'g', 15);
    text.replace(QLatin1Char('.'), decimalSeparator);
    return text;
}

bool zoomEditKeyAllowed(const QString& currentText, QChar character, bool navigation, QChar decimalSeparator)
{
    if (navigation)
        return true;
    if (currentText.size() >= 62)
        return false;
    if (character >= QLatin1Char('0') && character <= QLatin1Char('9'))
        return true;
    // The separator not in use is refused explicitly. For any decimal separator other than '.',
    // the point counts as the other one.
    const QChar otherSeparator = decimalSeparator == QLatin1Char('.') ? QLatin1Char(',') : QLatin1Char('.');
    if (character == otherSeparator)
        return false;
    if (character == decimalSeparator)
        return !currentText.contains(decimalSeparator);
    return false;
}

}  // namespace image_viewer
