#pragma once
// How far two pictures differ, sample by sample, for the tests that compare a decoded picture with
// what an independent reader made of the same file.

#include <QImage>

#include <algorithm>
#include <cstdlib>

namespace test_support {

// The largest difference of one colour sample between two pictures, both as 8-bit RGB; -1 when
// their sizes differ.
inline int largestSampleDifference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return -1;
    const QImage left = a.convertToFormat(QImage::Format_RGB888);
    const QImage right = b.convertToFormat(QImage::Format_RGB888);
    int largest = 0;
    for (int y = 0; y < left.height(); ++y)
        for (int x = 0; x < left.width() * 3; ++x)
            largest = std::max(largest, std::abs(left.constScanLine(y)[x] - right.constScanLine(y)[x]));
    return largest;
}

}  // namespace test_support
