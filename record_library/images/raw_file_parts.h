#pragma once
// Raw picture data read no further than its picture can use. The file's size decides first; then
// only the start that the packed rows or the longest Group 4 stream of the size can take is read,
// a little at a time where Group 4 is to be told from other data. One reading for the insert
// dialog's raw parameters and its preview.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace record_library {

// `length` bytes of a file from `offset`; fewer where the file ends or cannot be read.
using FilePartReader = std::function<QByteArray(std::int64_t offset, std::int64_t length)>;

// Parts of the file at the name: opened at the first read, without waiting, and read only while a
// regular file stands there, as every file the program reads. Nothing is read until asked.
FilePartReader filePartReader(const QString& fileName);

// Whether raw binary data of that many bytes is shorter than the packed rows of width x height
// ((width + 7) / 8 bytes a row): Group 4, whatever was chosen.
bool shorterThanPackedRows(std::int64_t fileSize, std::int64_t width, std::int64_t height);

// The most bytes a Group 4 stream of width x height can take up to the end of its EOFB, as the
// decoder reads it: each code of a line moves its position right by at least one column, and the
// longest, horizontal mode, takes 3 bits, a white and a black terminating code (8 and 12 bits at
// most) and a make-up code (13 bits at most) for each 64 columns of its runs. 0 for a negative size.
std::int64_t longestGroup4Stream(std::int64_t width, std::int64_t height);

// Whether raw binary data of `fileSize` bytes read through `read` is read as Group 4, as
// readsAsGroup4 decides it on the whole data. It reads nothing for data shorter than the packed
// rows, where Group 4 is not chosen, or past 2 GiB (only the size counts there); with Group 4
// chosen it reads from the start, a little at a time, until the stream is seen to be Group 4 or
// not, and never more than longestGroup4Stream bytes: what follows them is no part of a picture of
// the size. Unreadable parts: the size decides.
bool partsReadAsGroup4(std::int64_t fileSize, const FilePartReader& read, bool group4Chosen, std::int32_t width,
                       std::int32_t height);

// Whether the file at the name holds 0 bytes alone from `offset` to `fileSize`: its holes are
// skipped unread, its data read a part at a time. Nothing where it cannot be read.
std::optional<bool> zerosToTheEnd(const QString& fileName, std::int64_t offset, std::int64_t fileSize);

// The bytes of raw binary data that its picture can use: the packed rows, or for Group 4 the
// longest stream of the size; never more than the file holds, nothing for a picture larger than
// any reader holds.
std::int64_t binaryBytesUsed(std::int64_t fileSize, bool group4, std::int32_t width, std::int32_t height);

}  // namespace record_library
