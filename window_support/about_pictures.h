#pragma once
// The pictures of the About pages, drawn rather than shipped as files.

#include <QColor>
#include <QPixmap>
#include <QSize>
#include <QString>

namespace window_support {

// A rounded badge of `size` in `background` with `text` in bold white in its middle.
QPixmap drawnBadge(const QSize& size, const QString& text, const QColor& background, int pointSize);

// The publisher's logo, 227 x 86, as both About pages show it.
QPixmap publisherLogo();

}  // namespace window_support
