#pragma once
// What a click on a record's picture hands to the image viewer, by one rule for every page: the
// record's decoded picture, its compression code as stored, the pixels per inch and comment the
// decoder found in the image data, and as horizontal and vertical values the record's own pixel
// density in pixels per inch (never its line lengths), or "unknown" where the record has none.

#include "main_window/window_links.h"

#include <QImage>
#include <QString>

#include <utility>

namespace record_library {
struct Record;
struct ImageRecord;
}

namespace main_window {

// The text the viewer shows for a density the record does not give.
inline const QString kUnknownDensity = QStringLiteral("unknown");

// Horizontal and vertical pixel density in pixels per inch, as decimal texts:
// - Types 3 to 6 and 8 from ISR: 0 the minimum scanning resolution of the type (9.84 pixels/mm
//   for the low-resolution Types 3 and 5, 19.69 for Types 4, 6 and 8), 1 the native scanning
//   resolution that Type-1 field 11 (NSR) gives in pixels/mm;
// - tagged image records from SLC, HPS and VPS: SLC 1 pixels per inch, 2 pixels per centimetre;
// - every other case "unknown".
std::pair<QString, QString> pixelDensityTexts(const record_library::Record& record);

// The depth the record's data stores, by the rule files are named by: 1 for bitonal data (Group 4
// or packed rows), 8 for grey (one byte or one component a pixel), 24 for colour (three bytes,
// planes or components a pixel, grey pixels or not), 32 with alpha; 0 when nothing was decoded.
// The decoded picture itself is always kept in 24-bit RGB, so its format cannot tell.
int decodedBitDepth(const record_library::ImageRecord& record);

// The picture with the record's resolution in dots per metre, so that every picture format that
// holds one is written with it: the record's own density, else what its WSQ stream reports; a
// picture whose resolution is not known keeps what it has.
QImage pictureWithKnownResolution(const record_library::Record& record, QImage picture);

// The hand-over of a record's picture (Type-9: its minutiae overlay), with its known resolution,
// naming the transaction file it is in (empty when not saved yet).
ViewerHandOver viewerHandOver(const record_library::Record& record, const QString& transactionFile = {});

// A record the loaded file is cut off inside goes to no single-record export (the slot saves, the
// viewer): reported with the message the batch export gives it, and true.
bool refuseCutOffRecord(const record_library::Record& record);

// Hands the record's picture to the viewer unless the record is cut off; true when handed over.
bool handOverToViewer(WindowLinks& links, const record_library::Record& record, const QString& transactionFile);

}  // namespace main_window
