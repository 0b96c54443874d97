#pragma once
// Loading one image file into a picture, without a window: the toolkit's readers for PNG, JPEG,
// PNM, BMP, ICO and TIFF names, the codec library for the rest, Type-8 ".bin" data with its side
// file. The result is a value with its error inside; a failed load changes nothing of the caller.

#include "image_viewer/status_lines.h"
#include "image_viewer/type8_converter.h"

#include "codec/files/whole_file_read.h"

#include <QImage>
#include <QString>

#include <optional>

namespace image_viewer {

struct LoadedImage {
    enum class Status {
        Loaded,
        SideFileMissing,  // ".bin" without its side file: the centred warning, nothing else
        SideFileInvalid,  // ".bin" whose side file holds no valid numbers
        Type8DataShort,   // ".bin" data that end before the picture of its side file does
        CodecFailed,      // the codec library gave a negative result
        NotRegularFile,   // a pipe, socket or device: refused unread
        NoFile,           // nothing to read at the name: `readFailure` says why
        Unreadable,       // nothing usable came back ("Unable to load file")
    };
    Status status = Status::Unreadable;
    QImage picture;  // 24-bit RGB from the codec library; the reader's own format from the toolkit
    QString extension;
    int bitDepth = 0;  // the file's: 1 binary, 8 grey, 24 colour, 32 colour with alpha
    std::optional<WsqFileInfo> wsq;  // a WSQ file's resolution, comment and implementation number
    codec::ReadFailure readFailure = codec::ReadFailure::None;  // NoFile: missing, a folder, a link to nothing, ...
    int type8Compression = 0;        // a ".bin" file's side-file values
    int type8Width = 0;
    int type8Height = 0;
    Type8Shortfall type8Shortfall;   // Type8DataShort: how far the data reach

    bool ok() const { return status == Status::Loaded; }
};

// Whether the name is opened as Type-8 data, whose side file is read with it (a ".bin" name, any case).
bool isType8DataName(const QString& fileName);

LoadedImage loadImageFile(const QString& fileName);

// The message a failed load shows, with its caption; empty for Loaded.
struct LoadFailureMessage {
    QString caption;
    QString text;
    bool centredWarning = false;  // the side-file warning goes centred over the window
};
LoadFailureMessage loadFailureMessage(const QString& fileName, const LoadedImage& loaded);

// Three planes of width x height bytes (red, green, blue) to a 24-bit picture; a null picture when
// the planes are too short for the size.
QImage pictureFromPlanes(int width, int height, const std::vector<std::uint8_t>& planes);

}  // namespace image_viewer
