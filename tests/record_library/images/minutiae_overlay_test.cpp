// Mark positions from record units, and the marks found in the drawn picture at those positions.

#include "record_library/images/minutiae_overlay.h"

#include <gtest/gtest.h>

namespace record_library {
namespace {

TEST(OverlayScale, ExactFactorPerUnit)
{
    EXPECT_DOUBLE_EQ(overlayScale(1, 500, 1000).sx, 500.0 / 2540.0);
    EXPECT_DOUBLE_EQ(overlayScale(1, 500, 1000).sy, 1000.0 / 2540.0);
    EXPECT_DOUBLE_EQ(overlayScale(2, 200, 197).sx, 0.2);
    EXPECT_DOUBLE_EQ(overlayScale(2, 200, 197).sy, 0.197);
    EXPECT_DOUBLE_EQ(overlayScale(0, 3, 4).sx, 3.0);
    EXPECT_DOUBLE_EQ(overlayScale(7, 3, 4).sy, 4.0);
}

TEST(MinutiaMark, PositionAndDirection)
{
    struct Case {
        MinutiaCell minutia;
        OverlayScale scale;
        int height;
        QPoint centre;
        QPoint line_end;
    };
    const Case cases[] = {
        // 500 ppi: 1000 units = 10 mm = 196.85 px; 2000 units = 393.70 px from the bottom.
        {{1000, 2000, 90}, overlayScale(1, 500, 500), 1000, {197, 606}, {197, 618}},
        // 200 pixels per cm: 0.2 px per unit.
        {{1000, 2000, 90}, overlayScale(2, 200, 200), 1000, {200, 600}, {200, 612}},
        // theta 0 points left (the angle is mirrored), 180 right, 270 up.
        {{0, 0, 0}, overlayScale(0, 1, 1), 100, {0, 100}, {-12, 100}},
        {{10, 10, 180}, overlayScale(0, 1, 1), 100, {10, 90}, {22, 90}},
        {{10, 10, 270}, overlayScale(0, 1, 1), 100, {10, 90}, {10, 78}},
        // Halves round to the even neighbour: 2.5 -> 2, 3.5 -> 4.
        {{5, 7, 90}, overlayScale(0, 0, 0), 10, {0, 10}, {0, 22}},
        {{2.5, 3.5, 90}, overlayScale(0, 1, 1), 10, {2, 6}, {2, 18}},
    };
    for (const auto& c : cases) {
        const MinutiaMark mark = minutiaMark(c.minutia, c.scale, c.height);
        EXPECT_EQ(mark.centre, c.centre) << c.minutia.x << "," << c.minutia.y;
        EXPECT_EQ(mark.line_end, c.line_end) << c.minutia.x << "," << c.minutia.y << " theta " << c.minutia.theta;
    }
}

TEST(CoreDeltaPositions, GroupCounting)
{
    const OverlayScale unit = overlayScale(0, 1, 1);
    struct Case {
        std::string_view text;
        std::vector<QPoint> positions;
    };
    const Case cases[] = {
        {"", {}},
        {"01000200", {{100, 800}}},
        {"01000200\x1e", {{100, 800}}},  // a trailing separator adds no mark at the corner
        {"01000200\x1e" "03000400", {{100, 800}, {300, 600}}},
        {"01000200\x1e" "03000400\x1e", {{100, 800}, {300, 600}}},
        {"0100", {{100, 1000}}},          // Y beyond the text counts as 0
        {"01000200\x1e" "7", {{100, 800}, {7, 1000}}},
        {"ABCD0200", {{0, 800}}},         // X no number
    };
    for (const auto& c : cases)
        EXPECT_EQ(coreDeltaPositions(c.text, unit, 1000), c.positions) << "text of " << c.text.size() << " bytes";
}

TEST(DeltaTriangle, CornersOnScreen)
{
    EXPECT_EQ(deltaTriangle({50, 50}), (std::vector<QPoint>{{55, 53}, {45, 53}, {50, 44}}));
}

QImage whitePicture(int width, int height)
{
    QImage picture(width, height, QImage::Format_RGB888);
    picture.fill(Qt::white);
    return picture;
}

TEST(DrawMinutiaeMarks, MarksAtComputedPositions)
{
    const OverlayScale unit = overlayScale(0, 1, 1);
    // Minutia at (30, 70) pointing up; core at (70, 70); delta at (50, 30) (screen coordinates).
    const QImage overlay =
        drawMinutiaeMarks(whitePicture(100, 100), {{30, 30, 270}}, "00700030", "00500070", unit);
    ASSERT_EQ(overlay.size(), QSize(100, 100));
    ASSERT_EQ(overlay.format(), QImage::Format_RGB888);

    // Minutia: red ring, yellow inside, red line upwards from the centre.
    EXPECT_EQ(overlay.pixel(30, 66), kMinutiaPenColour);
    EXPECT_EQ(overlay.pixel(32, 71), kMinutiaFillColour);
    EXPECT_EQ(overlay.pixel(30, 60), kMinutiaPenColour);
    EXPECT_EQ(overlay.pixel(30, 54), qRgb(255, 255, 255));
    // Core: red square outline, filled yellow (a minutia was drawn first).
    EXPECT_EQ(overlay.pixel(66, 66), kMinutiaPenColour);
    EXPECT_EQ(overlay.pixel(74, 74), kMinutiaPenColour);
    EXPECT_EQ(overlay.pixel(70, 70), kMinutiaFillColour);
    // Delta: green ring and triangle.
    EXPECT_EQ(overlay.pixel(50, 26), kDeltaPenColour);
    EXPECT_EQ(overlay.pixel(50, 33), kDeltaPenColour);
    // Far from every mark the picture is untouched.
    EXPECT_EQ(overlay.pixel(5, 5), qRgb(255, 255, 255));
    EXPECT_EQ(overlay.pixel(95, 95), qRgb(255, 255, 255));
}

TEST(DrawMinutiaeMarks, WithoutMinutiaeMarksAreOutlines)
{
    const QImage overlay = drawMinutiaeMarks(whitePicture(100, 100), {}, "00700030", "", overlayScale(0, 1, 1));
    EXPECT_EQ(overlay.pixel(66, 66), kMinutiaPenColour);
    EXPECT_EQ(overlay.pixel(71, 71), qRgb(255, 255, 255));
}

TEST(DrawMinutiaeMarks, NullSourceGivesNullPicture)
{
    EXPECT_TRUE(drawMinutiaeMarks(QImage(), {{1, 1, 0}}, "00010001", "", overlayScale(0, 1, 1)).isNull());
}

}  // namespace
}  // namespace record_library
