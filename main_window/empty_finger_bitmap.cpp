#include "main_window/empty_finger_bitmap.h"

#include <QPainter>

namespace main_window {

namespace {

QImage fingerPlaceholder(const QColor& ground, const QString& text, int pointSize, int x, int y)
{
    QImage bitmap(100, 100, QImage::Format_RGB888);
    bitmap.fill(ground);
    QPainter painter(&bitmap);
    QFont font = painter.font();
    font.setPointSize(pointSize);
    painter.setFont(font);
    painter.setPen(Qt::black);
    // Drawn into a rectangle so that (x, y) is the text's top left corner, not its baseline.
    painter.drawText(QRect(x, y, bitmap.width() - x, bitmap.height() - y), Qt::AlignLeft | Qt::AlignTop, text);
    return bitmap;
}

}  // namespace

QImage makeEmptyFingerBitmap(int pointSize, int x, int y)
{
    return fingerPlaceholder(QColor(0, 128, 0), QStringLiteral("Empty"), pointSize, x, y);
}

QImage makeCutOffFingerBitmap(int pointSize, int x, int y)
{
    return fingerPlaceholder(QColor(255, 160, 0), QStringLiteral("Cut off"), pointSize, x, y);
}

}  // namespace main_window
