#pragma once
// Where and how large the viewer draws its picture: fit to the view, original size, zoom steps
// around the view's centre, re-centring, and the rules of the zoom factor's track bar and edit.
// Plain arithmetic over sizes and positions; the window only applies the results.
//
// Sizes are the scroll box's outer ones. Divisions by 2 truncate toward zero.

#include <QChar>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <optional>

namespace image_viewer {

// Width / height; 1 when the height is 0.
double aspectRatioOf(int width, int height);

// The picture fitted into the box with a 20-pixel margin, aspect ratio kept, centred. A box too
// small for the margin still gives a picture of at least 1 x 1.
QRect fitToBox(QSize box, double aspectRatio);

// One axis of original size: the picture's offset in the page, and the scroll position that puts
// its middle in view when it does not fit (nullopt when it fits and is centred instead).
struct OriginalSizeAxis {
    int offset = 0;
    std::optional<int> scrollPosition;
};
OriginalSizeAxis originalSizeAxis(int pageExtent, int pictureExtent, int visiblePageExtent);

// Every zoomed width and height lies within these (inclusive).
inline constexpr int kMinZoomExtent = 101;
inline constexpr int kMaxZoomExtent = 4083;
inline constexpr double kDefaultZoomFactor = 1.3;

// One zoom step of the picture at `picture` (position and shown size) in a box of size `box`:
// the point at the view's centre stays there. nullopt when the new width or height would leave
// kMinZoomExtent..kMaxZoomExtent (the step is then ignored).
std::optional<QRect> zoomStep(const QRect& picture, QSize box, double factor, bool zoomIn);

// Top-left corner that centres a picture of this size in the box (the size does not change).
QPoint centreInBox(QSize box, QSize picture);

// The zoom panel's new top-left after a drag to `proposed`, kept wholly inside `area` (or at its
// top-left corner when the panel is larger), so it can never be dragged out of sight.
QPoint keepPanelInside(const QRect& area, QSize panel, QPoint proposed);

// Where the scroll bars stand for a picture shown at `picture`, in the view's coordinates (its
// top-left relative to the viewport's as it is seen now). The scrolled area is the view and the
// picture together: each bar at its minimum shows the picture's first row or column (or the margin
// before it), at its maximum the last, and the picture stays where it is seen. `fullViewport` is
// the viewport without bars; `barExtents` the vertical bar's width and the horizontal bar's height.
struct ScrolledLayout {
    QSize viewport;        // with the bars that the picture needs
    QSize area;            // the scrolled area
    QPoint pictureInArea;  // the picture's top-left in the area
    QPoint scroll;         // the bars' values: the view's top-left in the area
};
ScrolledLayout scrolledLayout(QSize fullViewport, QSize barExtents, const QRect& picture);

// --- zoom factor: track bar 1..10 <-> factor 1.1..2.0, edit accepts 1.0..2.0

inline constexpr int kZoomTrackBarMin = 1;
inline constexpr int kZoomTrackBarMax = 10;
double zoomFactorOfTrackBar(int position);
// floor((value - 1) x 10) taken with a tolerance of 1e-9, so that an edit of 1.3 stands at 3 as the
// factor of creation does (plain floor would give 2.9999... -> 2); clamped to the bar's range.
int trackBarPositionOfZoom(double value);

enum class ZoomEditVerdict {
    Empty,      // nothing to do (an empty edit waits for its exit)
    NotNumber,  // pasted text that is no number: ignored, the factor keeps its value
    TooSmall,   // "Zoom scale must be bigger than 1.0", set back
    TooLarge,   // "Zoom scale must be less than 2.0", set back
    Accepted,
};
struct ZoomEditResult {
    ZoomEditVerdict verdict = ZoomEditVerdict::Empty;
    double value = 0.0;
};
// Reads the edit's text with the given decimal separator.
ZoomEditResult checkZoomEditText(const QString& text, QChar decimalSeparator);
inline const QString kZoomTooSmallMessage = QStringLiteral("Zoom scale must be bigger than 1.0");
inline const QString kZoomTooLargeMessage = QStringLiteral("Zoom scale must be less than 2.0");
// The factor as the edit shows it: a plain decimal number with the given separator ("1.3").
QString zoomEditText(double value, QChar decimalSeparator);

// The key filter of the zoom edit. `character` is the typed character (null for a key without
// one); `navigation` is true for Delete, Backspace, Left, Right and Enter, which always pass.
bool zoomEditKeyAllowed(const QString& currentText, QChar character, bool navigation, QChar decimalSeparator);

}  // namespace image_viewer
