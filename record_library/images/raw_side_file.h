#pragma once
// Raw bitonal data (a Type-8 signature, a raw insert) carries neither its size nor its compression,
// so a small text file beside it does: the data file's name with its extension replaced by ".txt",
// three lines holding the compression (0 packed 1-bit rows, 1 Group 4), the width and the height.
// Every reader and writer of raw image files goes through these routines.

#include <QString>
#include <QtGlobal>

namespace record_library {

struct RawSideFile {
    int compression = 0;
    int width = 0;
    int height = 0;
};

enum class SideFileStatus {
    Missing,  // no side file (or the data file is itself a ".txt")
    Invalid,  // present, but not three valid numbers: callers ignore it with a notice
    Valid,
};

// The side file's path: beside the file a link at `dataFile` names, where a save through the link
// puts it; empty when the data file is itself a ".txt" file and so has none.
QString sideFileName(const QString& dataFile);
// The same beside the name itself, a link there not followed: where a writer that replaces such a
// link with the data file puts the side file.
QString sideFileNameBeside(const QString& dataFile);

// Reads the side file of `dataFile`. Each of the first three lines gives its leading integer (the
// rest of the line is ignored; CR LF or LF). Valid only for compression 0 or 1 and
// 1 <= width, height <= 65535. `out` is set only when the result is Valid.
SideFileStatus readRawSideFile(const QString& dataFile, RawSideFile& out);

// The side file's text, CR LF line ends, as every writer writes it.
QByteArray rawSideFileText(const RawSideFile& values);

// Writes the side file of `dataFile` atomically; false when it could not be written (the old side
// file, if any, is then untouched) or when the data file has no side-file name.
bool writeRawSideFile(const QString& dataFile, const RawSideFile& values);

// The working variables that the raw readers and writers share. Each user sets a variable before it
// reads it; nothing passes from one window to another through them.
struct RawImageWork {
    bool DetectCompression = true;  // choose packed or Group 4 from the file size
    qint32 PaddedPixelCount = 0;    // width rounded up to 8, times height
    qint32 Type8DataLength = 0;     // bytes of the last Type-8 packing
};

RawImageWork& rawImageWork();
void resetRawImageWork();

}  // namespace record_library
