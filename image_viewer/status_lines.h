#pragma once
// The texts of the viewer's status line: after an open, a paste and a hand-over from the main
// window, with the depth and compression names they carry. Plain functions of their inputs.

#include "main_window/window_links.h"

#include <QImage>
#include <QString>

#include <optional>

namespace image_viewer {

// "1 bit", "8 bits", "24 bits", ... by the picture's pixel format; "Unknown (source device)" for
// no format (a null picture), "Unknown" for a depth without a name.
QString depthText(QImage::Format format);

// "Opening file " + name: shown while a file opens.
QString openingLine(const QString& fileName);
// What the line says once that open was refused: the picture shown is still the one before.
QString openRefusedLine(const QString& fileName);

// What an opened WSQ file told the codec library.
struct WsqFileInfo {
    int ppi = 500;
    QString comment;
    int implementationNumber = 0;
};

// "Image info: width = W, height = H" and, by the extension (any case): ".wsq" the depth, ppi,
// comment and implementation number; ".bin" the Type-8 compression name and "depth = 1 bit";
// any other the depth text.
QString openInfoLine(int width, int height, const QString& extension, const QString& depth,
                     const std::optional<WsqFileInfo>& wsq, int type8Compression);

// ", loading time = " + milliseconds rounded to three decimals (half to even), plain decimal
// with the given separator, + " ms".
QString loadingTimeText(double milliseconds, QChar decimalSeparator);

// The paste line, which writes ", depth := " where opening writes ", depth = ".
QString pasteInfoLine(int width, int height, const QString& depth);

// The compression name of a record picture by its record type and stored code (exact, case
// sensitive); empty for the types without one (9, 99).
QString handOverCompressionName(int recordType, const QString& compressionCode);

// The hand-over's information line, three spaces first, W and H the picture's size.
QString handOverInfoLine(const main_window::ViewerHandOver& handOver);

// A line as the status line shows it: each figure joined to the unit after it ("8 bits", "1 bit",
// "2.5 ms") by a no-break space, so that the line, broken at its blanks, never parts them.
QString figuresKeptWithUnits(const QString& line);

}  // namespace image_viewer
