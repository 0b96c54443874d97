// The viewer's scroll bars and its picture in step: with a picture larger than the view, each bar
// at its minimum shows the picture's first row or column and at its maximum the last, and the
// picture moves as the bar does, whatever placed it (opening, a resize, a drag, a zoom).

#include "viewer_fixture.h"

#include <QAbstractScrollArea>
#include <QLabel>
#include <QScrollBar>
#include <QTest>

namespace {

// Every pixel tells its own row and column: red the row's low byte, blue the column's low byte,
// green their high bits (row in the low nibble, column in the high one).
QImage numberedPicture(int width, int height)
{
    QImage picture(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.setPixel(x, y, qRgb(y & 0xFF, ((y >> 8) & 0x0F) | ((x >> 8) << 4), x & 0xFF));
    return picture;
}
int rowOf(QRgb pixel) { return qRed(pixel) | ((qGreen(pixel) & 0x0F) << 8); }
int columnOf(QRgb pixel) { return qBlue(pixel) | ((qGreen(pixel) >> 4) << 8); }

class ViewerScrollBars : public ViewerTest {
public:
    static constexpr int kWidth = 776;
    static constexpr int kHeight = 748;

    void SetUp() override
    {
        ViewerTest::SetUp();
        ASSERT_TRUE(numberedPicture(kWidth, kHeight).save(tempFile("numbered.png")));
    }
    // Opened at 1:1 in a view smaller than the picture both ways.
    void showNumberedPicture()
    {
        viewer->resize(640, 560);
        viewer->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer.get()));
        ASSERT_TRUE(viewer->OpenFile(tempFile("numbered.png")));
        QApplication::processEvents();
        ASSERT_EQ(viewer->OutputImage()->size(), QSize(kWidth, kHeight));
    }
    QAbstractScrollArea* box() const { return viewer->ProcessedImageScrollBox(); }
    QScrollBar* bar(Qt::Orientation orientation) const
    {
        return orientation == Qt::Vertical ? box()->verticalScrollBar() : box()->horizontalScrollBar();
    }
    // The picture's place in the view.
    QRect shownGeometry() const
    {
        const QLabel* picture = viewer->OutputImage();
        return {picture->mapTo(box()->viewport(), QPoint(0, 0)), picture->size()};
    }
    // What the view shows in the middle of the other axis: the picture's first and last row (or
    // column) in sight, read from the pixels.
    std::pair<int, int> shownRange(Qt::Orientation orientation) const
    {
        const QImage shown = box()->viewport()->grab().toImage();
        const bool vertical = orientation == Qt::Vertical;
        const QRect picture = shownGeometry().intersected(box()->viewport()->rect());
        const int across = vertical ? picture.center().x() : picture.center().y();
        const int first = vertical ? picture.top() : picture.left();
        const int last = vertical ? picture.bottom() : picture.right();
        auto at = [&](int along) {
            const QRgb pixel = vertical ? shown.pixel(across, along) : shown.pixel(along, across);
            return vertical ? rowOf(pixel) : columnOf(pixel);
        };
        return {at(first), at(last)};
    }
    // At the bar's minimum the first row (column) shows, at its maximum the last, and one step of
    // the bar moves the picture by that step the same way. A picture that was not dragged fills the
    // view at either end: the bar reaches no further than the picture.
    void expectInStep(const char* when, bool dragged = false)
    {
        for (const Qt::Orientation orientation : {Qt::Vertical, Qt::Horizontal}) {
            const bool vertical = orientation == Qt::Vertical;
            const char* axis = vertical ? "rows" : "columns";
            QScrollBar* scroll = bar(orientation);
            const int last = (vertical ? kHeight : kWidth) - 1;
            ASSERT_GT(scroll->maximum(), scroll->minimum()) << when << ", " << axis;
            scroll->setValue(scroll->minimum());
            EXPECT_EQ(shownRange(orientation).first, 0) << when << ", " << axis << " at the bar's minimum";
            scroll->setValue(scroll->maximum());
            EXPECT_EQ(shownRange(orientation).second, last) << when << ", " << axis << " at the bar's maximum";
            const auto [firstShown, lastShown] = shownRange(orientation);
            if (!dragged) {
                EXPECT_EQ(lastShown - firstShown + 1, scroll->pageStep()) << when << ", " << axis;
            }
            scroll->setValue(scroll->minimum());
            const int before = shownRange(orientation).first;
            scroll->triggerAction(QAbstractSlider::SliderSingleStepAdd);
            EXPECT_GT(scroll->value(), scroll->minimum()) << when << ", " << axis;
            EXPECT_EQ(shownRange(orientation).first, before + scroll->value() - scroll->minimum())
                << when << ", " << axis << ": the picture moves with the bar";
        }
    }
};

TEST_F(ViewerScrollBars, OriginalSizeInASmallerViewReachesEveryRowAndColumn)
{
    ASSERT_NO_FATAL_FAILURE(showNumberedPicture());
    expectInStep("opened at 1:1");

    viewer->resize(600, 520);  // the window re-centres the picture
    QApplication::processEvents();
    expectInStep("re-centred after a resize");

    viewer->OriginalSizeSpeedButtonClick();
    expectInStep("original size again");
}

TEST_F(ViewerScrollBars, OpenedBeforeTheWindowShows)
{
    viewer->resize(640, 560);
    ASSERT_TRUE(viewer->OpenFile(tempFile("numbered.png")));  // as from the command line
    viewer->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer.get()));
    QApplication::processEvents();
    expectInStep("opened before show");
}

TEST_F(ViewerScrollBars, ADraggedPictureStaysWithinTheBars)
{
    ASSERT_NO_FATAL_FAILURE(showNumberedPicture());
    QLabel* picture = viewer->OutputImage();
    const QPoint grab(200, 200);
    QTest::mousePress(picture, Qt::LeftButton, {}, grab);
    QTest::mouseMove(picture, grab + QPoint(-150, 120));
    QTest::mouseRelease(picture, Qt::LeftButton, {}, grab + QPoint(-150, 120));
    expectInStep("after a drag", true);
}

// Dragged past its top-left edge, the picture leaves empty view beside it; once the bars have moved
// the view onto the picture, that emptiness is no longer in their range.
TEST_F(ViewerScrollBars, AfterADragPastTheEdgeTheBarsSpanThePictureAndTheViewOnly)
{
    ASSERT_NO_FATAL_FAILURE(showNumberedPicture());
    QLabel* picture = viewer->OutputImage();
    const QPoint grab(100, 100);
    const QPoint dragged = grab + QPoint(260, 230) - shownGeometry().topLeft();  // top-left to (260, 230)
    QTest::mousePress(picture, Qt::LeftButton, {}, grab);
    QTest::mouseMove(picture, dragged);
    QTest::mouseRelease(picture, Qt::LeftButton, {}, dragged);
    ASSERT_EQ(shownGeometry().topLeft(), QPoint(260, 230));

    // Clicks on each bar's far arrow until the view reaches the picture's far edge.
    for (const Qt::Orientation orientation : {Qt::Vertical, Qt::Horizontal}) {
        QScrollBar* scroll = bar(orientation);
        const QPoint farArrow = orientation == Qt::Vertical ? QPoint(scroll->width() / 2, scroll->height() - 4)
                                                            : QPoint(scroll->width() - 4, scroll->height() / 2);
        for (int click = 0; click < 40 && scroll->value() < scroll->maximum(); ++click)
            QTest::mouseClick(scroll, Qt::LeftButton, {}, farArrow);
        ASSERT_EQ(scroll->value(), scroll->maximum()) << (orientation == Qt::Vertical ? "rows" : "columns");
    }
    const QRect view = box()->viewport()->rect();
    EXPECT_EQ(shownGeometry().bottomRight(), view.bottomRight());
    expectInStep("after a drag past the edge and the bars moved");
}

TEST_F(ViewerScrollBars, AZoomedPictureStaysWithinTheBars)
{
    ASSERT_NO_FATAL_FAILURE(showNumberedPicture());
    for (const bool zoomIn : {true, false, false, false}) {
        if (zoomIn)
            viewer->ZoomInSpeedButtonClick();
        else
            viewer->ZoomOutSpeedButtonClick();
        QApplication::processEvents();
        const QRect view = box()->viewport()->rect();
        for (const Qt::Orientation orientation : {Qt::Vertical, Qt::Horizontal}) {
            QScrollBar* scroll = bar(orientation);
            const bool vertical = orientation == Qt::Vertical;
            const int extent = vertical ? view.height() : view.width();
            scroll->setValue(scroll->minimum());
            const QRect atMinimum = shownGeometry();
            EXPECT_GE(vertical ? atMinimum.top() : atMinimum.left(), 0) << zoomIn << vertical;
            scroll->setValue(scroll->maximum());
            const QRect atMaximum = shownGeometry();
            EXPECT_LE(vertical ? atMaximum.bottom() : atMaximum.right(), extent - 1) << zoomIn << vertical;
        }
    }
}

}  // namespace
