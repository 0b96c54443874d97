// Fit, original size, zoom steps and the zoom factor's track bar and edit, without a window.

#include "image_viewer/zoom_arithmetic.h"

#include <gtest/gtest.h>

#include <QLocale>

namespace {

using image_viewer::ZoomEditVerdict;

// The picture fills the box less 20 pixels per axis, keeping its ratio, and is centred. For 640 x
// 480 and a 2:1 picture the room is 620 x 460, so the width decides: 620 x 310 at (10, (480 - 310)
// / 2 = 85).
TEST(FitToBox, FitsWithATwentyPixelMarginAndCentres)
{
    struct Case {
        QSize box;
        QSize picture;
        QRect expected;
    };
    const Case cases[] = {
        {{640, 480}, {1000, 500}, {10, 85, 620, 310}},  // width decides
        {{640, 480}, {500, 1000}, {205, 10, 230, 460}},  // height decides: H = 460, W = floor(460 / 2)
        {{640, 480}, {620, 460}, {10, 10, 620, 460}},
        {{101, 101}, {3, 1}, {10, 37, 81, 27}},
    };
    for (const Case& c : cases) {
        const double ratio = image_viewer::aspectRatioOf(c.picture.width(), c.picture.height());
        EXPECT_EQ(image_viewer::fitToBox(c.box, ratio), c.expected) << c.picture.width() << "x" << c.picture.height();
    }
}

// Boxes at or below the 20-pixel margin, including 0 x 0, must still give at least a 1 x 1 rect.
TEST(FitToBox, ABoxUnderTwentyOnePixelsStillGivesAPicture)
{
    for (const QSize box : {QSize(20, 300), QSize(300, 20), QSize(0, 0), QSize(5, 5)}) {
        const QRect fitted = image_viewer::fitToBox(box, 1.5);
        EXPECT_GE(fitted.width(), 1);
        EXPECT_GE(fitted.height(), 1);
    }
}

// A zero height must not divide; it yields ratio 1.0.
TEST(AspectRatio, HeightZeroGivesOne)
{
    EXPECT_DOUBLE_EQ(image_viewer::aspectRatioOf(800, 0), 1.0);
    EXPECT_DOUBLE_EQ(image_viewer::aspectRatioOf(800, 400), 2.0);
}

// Per axis: when the picture fits, it is centred by its offset and no scroll position is set. When
// it does not fit, the offset is 0 and the scroll is (1608 - 780) / 2 = 414. A 1-pixel difference
// gives offset 0.
TEST(OriginalSize, CentresWhenItFitsAndScrollsToTheMiddleWhenNot)
{
    const auto fits = image_viewer::originalSizeAxis(800, 600, 780);
    EXPECT_EQ(fits.offset, 100);
    EXPECT_FALSE(fits.scrollPosition);
    const auto wide = image_viewer::originalSizeAxis(800, 1608, 780);
    EXPECT_EQ(wide.offset, 0);
    EXPECT_EQ(wide.scrollPosition, (1608 - 780) / 2);
    const auto almost = image_viewer::originalSizeAxis(800, 799, 780);  // (800 - 799) / 2 = 0 < 1
    EXPECT_EQ(almost.offset, 0);
}

// Zooming scales the rect about the box centre (320, 240) by 1.3 up or down. Results outside
// 101..4083 on either side are refused. 3140 x 1.3 = 4082 is kept, and 132 / 1.3 = 101.5 gives
// 101.
TEST(ZoomStep, KeepsTheViewCentreAndRefusesSizesOutside101To4083)
{
    const QSize box(640, 480);
    struct Case {
        QRect picture;
        bool zoomIn;
        std::optional<QRect> expected;
    };
    const Case cases[] = {
        // corner offset from the centre (-310, -155) scaled by 1.3: (-403, -201.5 -> -202)
        {{10, 85, 620, 310}, true, QRect(320 - 403, 240 - 202, 806, 403)},
        {{10, 85, 620, 310}, false, QRect(320 - 239, 240 - 120, 476, 238)},
        {{0, 0, 3200, 3000}, true, std::nullopt},   // 4160 > 4083
        {{0, 0, 120, 120}, false, std::nullopt},    // 92 < 101
        {{0, 0, 3140, 200}, true, QRect(320 - 416, 240 - 312, 4082, 260)},
        {{0, 0, 132, 200}, false, QRect(320 - 247, 240 - 185, 101, 153)},
    };
    for (const Case& c : cases) {
        const auto zoomed = image_viewer::zoomStep(c.picture, box, 1.3, c.zoomIn);
        EXPECT_EQ(zoomed, c.expected) << c.picture.width() << (c.zoomIn ? " in" : " out");
    }
}

// A full view of 600 x 500 loses 16 pixels on an axis when the other axis needs a bar. The area
// spans the picture united with the viewport, and the scroll makes the picture appear where it was
// placed.
TEST(ScrolledLayout, TheBarsSpanTheViewAndThePictureAndKeepItWhereItIsSeen)
{
    const QSize full(600, 500);
    const QSize bars(16, 16);
    struct Case {
        const char* what;
        QRect picture;
        QSize viewport;
        QSize area;
        QPoint pictureInArea;
        QPoint scroll;
    };
    const Case cases[] = {
        {"fits: no bars", {50, 40, 400, 300}, {600, 500}, {600, 500}, {50, 40}, {0, 0}},
        {"fills the view exactly", {0, 0, 600, 500}, {600, 500}, {600, 500}, {0, 0}, {0, 0}},
        // 1:1 centred in a smaller view: 45 rows above the view are scrolled to, not lost.
        {"centred, taller and wider", {-88, -45, 776, 748}, {584, 484}, {776, 748}, {0, 0}, {88, 45}},
        {"from the top-left, larger", {0, 0, 776, 748}, {584, 484}, {776, 748}, {0, 0}, {0, 0}},
        {"below a margin", {30, 100, 300, 450}, {584, 500}, {584, 550}, {30, 100}, {0, 0}},
        {"above the view only", {10, -80, 300, 200}, {584, 500}, {584, 580}, {10, 0}, {0, 80}},
        // Only the horizontal bar's room makes the picture stick out downwards.
        {"the other bar decides", {0, 0, 700, 490}, {584, 484}, {700, 490}, {0, 0}, {0, 0}},
        {"dragged far away", {900, 700, 100, 100}, {584, 484}, {1000, 800}, {900, 700}, {0, 0}},
    };
    for (const Case& c : cases) {
        const image_viewer::ScrolledLayout layout = image_viewer::scrolledLayout(full, bars, c.picture);
        EXPECT_EQ(layout.viewport, c.viewport) << c.what;
        EXPECT_EQ(layout.area, c.area) << c.what;
        EXPECT_EQ(layout.pictureInArea, c.pictureInArea) << c.what;
        EXPECT_EQ(layout.scroll, c.scroll) << c.what;
        // Seen where it was put; the bars' ranges end at the picture's or the view's far edge.
        EXPECT_EQ(layout.pictureInArea - layout.scroll, c.picture.topLeft()) << c.what;
        EXPECT_EQ(QRect(-layout.scroll, layout.area), c.picture.united(QRect(QPoint(0, 0), layout.viewport))) << c.what;
    }
}

TEST(CentreInBox, PlacesThePictureMiddleAtTheBoxMiddle)
{
    // (640 - 100) / 2 = 270 and (480 - 50) / 2 = 215. A larger picture gets negative offsets.
    EXPECT_EQ(image_viewer::centreInBox({640, 480}, {100, 50}), QPoint(270, 215));
    EXPECT_EQ(image_viewer::centreInBox({640, 480}, {1000, 1000}), QPoint(-180, -260));
}

TEST(ZoomPanel, CannotBeDraggedOutOfSight)
{
    const QRect area(0, 0, 800, 600);
    const QSize panel(150, 120);
    // The panel's top-left is clamped to 0..(800 - 150, 600 - 120) = (650, 480). When the area is
    // smaller than the panel, it goes to (0, 0).
    EXPECT_EQ(image_viewer::keepPanelInside(area, panel, {-500, -20}), QPoint(0, 0));
    EXPECT_EQ(image_viewer::keepPanelInside(area, panel, {900, 700}), QPoint(650, 480));
    EXPECT_EQ(image_viewer::keepPanelInside(area, panel, {100, 200}), QPoint(100, 200));
    EXPECT_EQ(image_viewer::keepPanelInside(QRect(0, 0, 100, 100), panel, {50, 50}), QPoint(0, 0));
}

TEST(ZoomFactor, TrackBarPositionsGiveOnePointOneToTwo)
{
    // Track bar position p gives factor 1 + p / 10.
    EXPECT_DOUBLE_EQ(image_viewer::zoomFactorOfTrackBar(1), 1.1);
    EXPECT_DOUBLE_EQ(image_viewer::zoomFactorOfTrackBar(3), 1.3);
    EXPECT_DOUBLE_EQ(image_viewer::zoomFactorOfTrackBar(10), 2.0);
}

TEST(ZoomFactor, TypedValuesSetTheTrackBarAsCreationDoes)
{
    struct Case {
        double value;
        int position;
    };
    // 1.3 stands at 3 like the factor of creation; 1.35 keeps the floor of the rule; 1.0 is below
    // the bar's first position.
    const Case cases[] = {{1.3, 3}, {1.35, 3}, {1.1, 1}, {1.9, 9}, {2.0, 10}, {1.0, 1}, {1.7, 7}, {1.6, 6}};
    for (const Case& c : cases)
        EXPECT_EQ(image_viewer::trackBarPositionOfZoom(c.value), c.position) << c.value;
}

TEST(ZoomEdit, ReadsTheTextByItsRules)
{
    struct Case {
        const char* text;
        QChar separator;
        ZoomEditVerdict verdict;
    };
    // The limits are inclusive: 1 and 2 are accepted, while 0.99 and 2.01 are refused. Only the
    // given separator counts, so 1.5 with a comma separator is not a number, and neither is inf.
    const Case cases[] = {
        {"", '.', ZoomEditVerdict::Empty},       {"1.5", '.', ZoomEditVerdict::Accepted},
        {"1", '.', ZoomEditVerdict::Accepted},   {"2", '.', ZoomEditVerdict::Accepted},
        {"0", '.', ZoomEditVerdict::TooSmall},   {"0.99", '.', ZoomEditVerdict::TooSmall},
        {"2.01", '.', ZoomEditVerdict::TooLarge}, {"abc", '.', ZoomEditVerdict::NotNumber},
        {"1.2.3", '.', ZoomEditVerdict::NotNumber}, {"1,5", ',', ZoomEditVerdict::Accepted},
        {"1.5", ',', ZoomEditVerdict::NotNumber}, {"inf", '.', ZoomEditVerdict::NotNumber},
    };
    for (const Case& c : cases)
        EXPECT_EQ(image_viewer::checkZoomEditText(QString::fromLatin1(c.text), c.separator).verdict, c.verdict)
            << c.text;
}

TEST(ZoomEdit, KeyFilterTakesDigitsAndOneSeparator)
{
    using image_viewer::zoomEditKeyAllowed;
    // The third argument lets a non-character key through. A 62-character text takes no further
    // digit.
    EXPECT_TRUE(zoomEditKeyAllowed("1", '5', false, '.'));
    EXPECT_TRUE(zoomEditKeyAllowed("1", '.', false, '.'));
    EXPECT_FALSE(zoomEditKeyAllowed("1.", '.', false, '.'));
    EXPECT_FALSE(zoomEditKeyAllowed("1", ',', false, '.'));
    EXPECT_FALSE(zoomEditKeyAllowed("1", '.', false, ','));
    EXPECT_TRUE(zoomEditKeyAllowed("1", ',', false, ','));
    EXPECT_FALSE(zoomEditKeyAllowed("1", 'a', false, '.'));
    EXPECT_TRUE(zoomEditKeyAllowed("1", QChar(), true, '.'));
    EXPECT_FALSE(zoomEditKeyAllowed(QString(62, '1'), '1', false, '.'));
    EXPECT_EQ(image_viewer::zoomEditText(1.3, ','), QStringLiteral("1,3"));
}

}  // namespace
