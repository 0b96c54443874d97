/*
 * Sizes a record's bitmap into a box with the given long side (258 by default) and keeps both the
 * original and a copy scaled once to that box. The scaled copy is painted over the widget's whole
 * rectangle, and a left-button release inside the widget emits clicked.
 */
#include "main_window/record_picture.h"

#include "window_support/picture_box.h"

#include <QMouseEvent>
#include <QPainter>

namespace main_window {

PagePictureSize pagePictureSize(const QSize& bitmapSize, int longSide)
{
    PagePictureSize result;
    // A zero-height bitmap, a null image among them, gets ratio 1 instead of a division by zero.
    result.aspectRatio = bitmapSize.height() == 0
                             ? 1.0
                             : static_cast<double>(bitmapSize.width()) / static_cast<double>(bitmapSize.height());
    result.size = window_support::sizeWithLongSide(bitmapSize.width(), bitmapSize.height(), longSide);
    return result;
}

RecordPicture::RecordPicture(QWidget* parent) : QWidget(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFixedSize(0, 0);
}

double RecordPicture::setPicture(const QImage& bitmap)
{
    const PagePictureSize box = pagePictureSize(bitmap.size());
    bitmap_ = bitmap;
    // Scaled once here, so paintEvent only draws; the bitmap is stretched to exactly box.size.
    scaled_ = bitmap.isNull() ? QImage()
                              : bitmap.scaled(box.size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    setFixedSize(box.size);
    update();
    return box.aspectRatio;
}

void RecordPicture::clearPicture(const QSize& size)
{
    bitmap_ = QImage();
    scaled_ = QImage();
    setFixedSize(size);
    update();
}

void RecordPicture::paintEvent(QPaintEvent*)
{
    if (scaled_.isNull())
        return;
    QPainter painter(this);
    painter.drawImage(rect(), scaled_);
}

void RecordPicture::mouseReleaseEvent(QMouseEvent* event)
{
    // Only a release inside the widget counts, so a press dragged off the picture emits nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    QWidget::mouseReleaseEvent(event);
}

}  // namespace main_window
