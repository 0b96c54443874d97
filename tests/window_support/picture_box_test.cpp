// The one sizing rule of shown pictures: the long side given, the short side to the nearest
// pixel with an exact half to the even neighbour, also where a ratio taken first would land just
// beside the half.
#include "window_support/picture_box.h"

#include <gtest/gtest.h>

namespace {

TEST(PictureBox, LongSideGivenShortSideRoundedHalfToEven)
{
    struct Case {
        QSize picture;
        int longSide;
        QSize box;
    };
    const Case cases[] = {
        {{385, 516}, 258, {192, 258}},   // 192.5
        {{516, 385}, 258, {258, 192}},
        {{1000, 500}, 337, {337, 168}},  // 168.5
        {{500, 1000}, 337, {168, 337}},
        {{57, 674}, 337, {28, 337}},     // 28.5; 337 * (57 / 674) lands just above it
        {{674, 57}, 337, {337, 28}},
        {{15, 124}, 310, {38, 310}},     // 37.5; 310 / (124 / 15) lands just below it
        {{1000, 400}, 310, {310, 124}},
        {{1240, 500}, 310, {310, 125}},
        {{600, 600}, 337, {337, 337}},
        {{1, 65535}, 258, {0, 258}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(window_support::pictureBoxSize(c.picture, c.longSide), c.box)
            << c.picture.width() << " x " << c.picture.height() << " in " << c.longSide;
    EXPECT_EQ(window_support::pictureBoxSize({0, 0}, 337), QSize());
    EXPECT_EQ(window_support::pictureBoxSize({100, 0}, 337), QSize());
    // A finger slot's header may give no height: the slot is square.
    EXPECT_EQ(window_support::sizeWithLongSide(500, 0, 118), QSize(118, 118));
}

}  // namespace
