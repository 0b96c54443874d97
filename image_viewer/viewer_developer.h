#pragma once
// The developer page's checks of the codec library without a window: a WSQ file decoded from
// memory into an owned grey picture, that picture turned by 180 degrees and encoded back into a
// WSQ file, and the cycle count of the open and save repetition tests.

#include "image_viewer/type8_converter.h"

#include <QString>

#include <optional>

namespace image_viewer {

// The whole file read (bounded) and decoded; nothing when it cannot be read or does not decode.
std::optional<GreyPicture> decodeWsqFileToGrey(const QString& fileName);

// The pixel at column x, row y goes to column width - 1 - x, row height - 1 - y.
GreyPicture turnedHalfRound(const GreyPicture& picture);

enum class StreamToWsqStatus {
    Written,
    NothingDecoded,  // no grey picture yet
    EncodingFailed,
    NotWritten,      // the file was left as it was
};

// Encodes the picture turned by 180 degrees at bitrate 0.75, 500 ppi, comment "Marlivox", and
// writes it atomically.
StreamToWsqStatus encodeGreyToWsqFile(const GreyPicture& picture, const QString& fileName);

// Cycles of a repetition test from its edit: a whole number from 1 to 1000; 1 for any other text,
// the nearer bound for a number outside.
int memoryTestCycles(const QString& text);
inline constexpr int kMaxMemoryTestCycles = 1000;

}  // namespace image_viewer
