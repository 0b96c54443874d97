#pragma once
// What a widget shows on screen, for the window tests that check a picture as the user sees it,
// and the optional saving of that view for a person to look at (scripts/screenshots.sh).

#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <algorithm>
#include <cstdlib>

namespace test_support {

// The mean difference in grey levels between what `widget` shows and `picture`, both reduced to
// blocks of about 8 x 8 shown pixels: the toolkit's scaling and a decoder's rounding stay below a
// few levels, another picture or an empty one does not.
inline double shownPictureDistance(QWidget& widget, const QImage& picture)
{
    const QImage shown = widget.grab().toImage();
    if (shown.isNull() || picture.isNull())
        return 255.0;
    const QSize blocks(std::max(1, shown.width() / 8), std::max(1, shown.height() / 8));
    auto reduced = [&blocks](const QImage& image) {
        return image.convertToFormat(QImage::Format_Grayscale8)
            .scaled(blocks, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    };
    const QImage a = reduced(shown);
    const QImage b = reduced(picture);
    double sum = 0;
    for (int y = 0; y < blocks.height(); ++y)
        for (int x = 0; x < blocks.width(); ++x)
            sum += std::abs(a.constScanLine(y)[x] - b.constScanLine(y)[x]);
    return sum / (blocks.width() * blocks.height());
}

// The folder that QUORSTEL_SHOT_DIR names, where the views are saved; empty when none is wanted.
inline QString shotFolder() { return qEnvironmentVariable("QUORSTEL_SHOT_DIR"); }

// Saves what `widget` shows as `name` in the shot folder, if there is one; false when that fails.
inline bool saveShot(QWidget& widget, const QString& name)
{
    const QString folder = shotFolder();
    if (folder.isEmpty())
        return true;
    QDir().mkpath(folder);
    return widget.grab().save(folder + QLatin1Char('/') + name);
}

}  // namespace test_support
