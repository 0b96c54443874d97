#pragma once
// The toolkit's image readers (PNG, JPEG, BMP, TIFF, ICO and the netpbm formats), called from here
// alone and run only in the confined decoding process: the picture comes back in the reader's own
// format, its rows in memory the decoding process wrote.

#include "codec/confined/decoding_job.h"
#include "codec/confined/shared_rows.h"

#include <QByteArray>
#include <QImage>
#include <QMimeData>

#include <cstdint>
#include <span>

namespace record_library {

// The picture the toolkit reads from `bytes` as `format` ("png", "jpeg", "bmp", "tiff", "ico",
// "pbm", "pgm", "ppm"), without turning it by its orientation tag; a null picture when the data are
// no such picture or their decode reached the limits of the picture they declare.
QImage readToolkitPicture(std::span<const std::uint8_t> bytes, const QByteArray& format);

// The picture another application offers (on the clipboard), read as above from the bytes it
// offers in a format these readers take, PNG first; the toolkit would decode them in this process.
// An image object offered with no bytes (this program's own) is taken as it is. Null when neither,
// and when the only bytes offered are in formats these readers do not take.
QImage readOfferedPicture(const QMimeData& offered);

// A picture over rows the decoding process handed back, which it keeps and unmaps when the last
// copy of it goes; a null picture (rows unmapped) when the size or stride does not fit the format.
QImage pictureOverRows(confined::SharedRows rows, int width, int height, QImage::Format format);

// The readers as the decoding process runs them, for the program that serves it.
const confined::DecodingJob& toolkitPictureJob();

}  // namespace record_library
