#pragma once
// The picture of a record page: the record's bitmap stretched into a box whose long side is 258
// pixels, aspect kept. Clicking it asks for the record's image in the viewer.

#include <QImage>
#include <QSize>
#include <QWidget>

namespace main_window {

// The box a bitmap of the given size is shown in, with the aspect ratio used for it (1 for a
// height of 0). Halves round to the even neighbour: 385 x 516 shows as 192 x 258.
struct PagePictureSize {
    QSize size;
    double aspectRatio = 1.0;
};
// The box follows window_support::sizeWithLongSide.
PagePictureSize pagePictureSize(const QSize& bitmapSize, int longSide = 258);

class RecordPicture : public QWidget {
    Q_OBJECT
public:
    explicit RecordPicture(QWidget* parent = nullptr);

    // Shows the bitmap in its sized box and returns the aspect ratio it used.
    double setPicture(const QImage& bitmap);
    // Empties the picture; the box takes the given size.
    void clearPicture(const QSize& size);
    const QImage& picture() const { return bitmap_; }
    // What is painted: the bitmap scaled into the box.
    const QImage& shownPicture() const { return scaled_; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QImage bitmap_;
    QImage scaled_;
};

}  // namespace main_window
