#include "window_support/picture_box.h"

#include <cmath>

namespace window_support {

QSize sizeWithLongSide(double width, double height, int longSide)
{
    if (height == 0.0)
        width = height = 1.0;
    // Multiplied before it is divided, a whole-number picture's half stays exact; std::nearbyint
    // then takes it to the even neighbour under the default rounding mode (qRound would not).
    if (width / height <= 1.0)
        return {static_cast<int>(std::nearbyint(longSide * width / height)), longSide};
    return {longSide, static_cast<int>(std::nearbyint(longSide * height / width))};
}

QSize pictureBoxSize(const QSize& pictureSize, int longSide)
{
    if (pictureSize.width() <= 0 || pictureSize.height() <= 0)
        return {};
    return sizeWithLongSide(pictureSize.width(), pictureSize.height(), longSide);
}

}  // namespace window_support
