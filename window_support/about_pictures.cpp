/*
 * Draws the About pictures in code: an antialiased rounded rectangle, inset one pixel so its edge
 * is not clipped, with bold white text centred over it.
 */
#include "window_support/about_pictures.h"

#include <QPainter>

namespace window_support {

QPixmap drawnBadge(const QSize& size, const QString& text, const QColor& background, int pointSize)
{
    QPixmap pixmap(size);
    // A new pixmap's contents are undefined, so filling it first keeps the corners outside the
    // rounded rectangle see-through.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(background);
    painter.drawRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)).adjusted(1, 1, -1, -1), 10, 10);
    QFont font = painter.font();
    font.setBold(true);
    font.setPointSize(pointSize);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(pixmap.rect(), Qt::AlignCenter, text);
    return pixmap;
}

QPixmap publisherLogo() { return drawnBadge(QSize(227, 86), QStringLiteral("Marlivox"), QColor(0x33, 0x33, 0x33), 22); }

}  // namespace window_support
