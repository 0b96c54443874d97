#include "dialogs/insert_image_choices.h"

#include "codec/bitonal/group4.h"
#include "codec/files/descriptor.h"
#include "record_library/model/compression_codes.h"
#include "record_library/model/record_types.h"
#include "record_library/model/native_file_names.h"
#include "window_support/picture_box.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <span>

namespace dialogs {

int recordTypeOfItem(int index)
{
    if (index == kRecordTypeItemCount - 1)
        return 99;
    if (index == kRecordTypeItemCount - 2)
        return 98;
    return index + 2;
}

namespace {

const record_library::RecordTypeFacts* factsOf(int recordType) { return record_library::recordTypeFacts(recordType); }

}  // namespace

bool isBinaryImageType(int recordType)
{
    const record_library::RecordTypeFacts* facts = factsOf(recordType);
    return facts && facts->bitonal;
}

bool isInsertableType(int recordType)
{
    const record_library::RecordTypeFacts* facts = factsOf(recordType);
    return recordType == 2 || (facts && facts->has_picture);
}

bool listsRecordsForReplacing(int recordType)
{
    const record_library::RecordTypeFacts* facts = factsOf(recordType);
    return facts && facts->has_record_list;
}

bool takesFile(int recordType) { return recordType != 2 && recordType != 11 && recordType != 12; }

QStringList imageFileOpenFilters()
{
    return {QStringLiteral("All files(*.*) (*)"),
            QStringLiteral("FBI Wavelet Scalar Quantization (*.wsq)"),
            QStringLiteral("JPG images (*.jpg)"),
            QStringLiteral("JPEG images (*.jpeg)"),
            QStringLiteral("JP2 - JPEG-2000 Part-1 (*.jp2)"),
            QStringLiteral("JPC - JPEG-2000 Code Stream (*.jpc)"),
            QStringLiteral("Portable network graphic images (*.png)")};
}

bool hasCompressedImageExtension(const QString& fileName)
{
    return record_library::compressionCodeOfFile(fileName) != nullptr;
}

std::optional<int> rawDimension(const QString& text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok || value < 1 || value > kMaxRawSide)
        return std::nullopt;
    return value;
}

int binaryItemBySize(std::int64_t fileSize, std::int64_t width, std::int64_t height)
{
    const std::int64_t paddedWidth = (width + 7) / 8 * 8;
    return fileSize < paddedWidth * height / 8 ? 1 : 0;
}

namespace {

// A Group 4 verdict on the first bytes of a file.
enum class Group4Verdict { group4, not_group4, read_on };

std::span<const std::uint8_t> bytesOf(const QByteArray& data)
{
    return {reinterpret_cast<const std::uint8_t*>(data.constData()), static_cast<std::size_t>(data.size())};
}

Group4Verdict judgeStart(const QByteArray& start, std::int64_t fileSize, std::int64_t longest, int width, int height)
{
    using Kind = codec::Group4Fit::Kind;
    const Kind kind = codec::g4_fit(bytesOf(start), width, height).kind;
    // A code no line can hold stays one, whatever follows it.
    if (kind == Kind::invalid_code)
        return Group4Verdict::not_group4;
    if (start.size() == fileSize)
        return kind == Kind::exact ? Group4Verdict::group4 : Group4Verdict::not_group4;
    // A stream the start holds with its EOFB is the file's stream, whatever follows: with a bit set
    // after the start, only an EOFB keeps it exact.
    if (kind == Kind::exact && codec::g4_fit(bytesOf(start + QByteArray(1, '\xFF')), width, height).kind == Kind::exact)
        return Group4Verdict::group4;
    // Every stream of the size, with its EOFB, lies within the longest: what the start does not
    // decode whole, the file does not either.
    if (start.size() < longest)
        return Group4Verdict::read_on;
    return kind == Kind::exact ? Group4Verdict::read_on : Group4Verdict::not_group4;
}

// Whether the file holds 0 bytes alone from `offset` to its end.
bool zerosToTheEnd(const FilePartReader& read, std::int64_t offset, std::int64_t fileSize)
{
    constexpr std::int64_t kPart = std::int64_t{1} << 20;
    while (offset < fileSize) {
        const QByteArray part = read(offset, std::min(kPart, fileSize - offset));
        if (part.isEmpty() || part.count('\0') != part.size())
            return false;
        offset += part.size();
    }
    return true;
}

}  // namespace

std::int64_t longestGroup4Stream(std::int64_t width, std::int64_t height)
{
    if (width < 0 || height < 0)
        return 0;
    constexpr std::int64_t kHorizontal = 3 + 8 + 12;
    constexpr std::int64_t kMakeUp = 13;
    constexpr std::int64_t kEndOfBlock = 24;
    const std::int64_t lineBits = (width + 1) * kHorizontal + width / 64 * kMakeUp;
    return (height * lineBits + kEndOfBlock + 7) / 8;
}

int binaryItemOfData(std::int64_t fileSize, const FilePartReader& read, int chosenItem, int width, int height)
{
    const int bySize = binaryItemBySize(fileSize, width, height);
    // Past the most a file may hold for a record, only the size counts.
    if (bySize == 1 || chosenItem != 1 || fileSize > std::numeric_limits<std::int32_t>::max())
        return bySize;
    const std::int64_t longest = longestGroup4Stream(width, height);
    const std::int64_t most = std::min(fileSize, longest);
    // Packed rows or other data misread as Group 4 meet a code no line holds within a few bytes;
    // a stream of the size ends where its EOFB does.
    constexpr std::int64_t kFirstPart = 64 * 1024;
    QByteArray start;
    for (std::int64_t length = std::min(most, kFirstPart);; length = std::min(most, length * 4)) {
        start += read(start.size(), length - start.size());
        if (start.size() < length)
            return bySize;  // unreadable: the size decides, as for a file that cannot be read whole
        switch (judgeStart(start, fileSize, longest, width, height)) {
        case Group4Verdict::group4: return 1;
        case Group4Verdict::not_group4: return 0;
        case Group4Verdict::read_on: break;
        }
        if (length == most)
            break;
    }
    // The longest stream read decodes whole, ended by 0 bits rather than EOFB.
    return zerosToTheEnd(read, start.size(), fileSize) ? 1 : 0;
}

int binaryItemOfFile(const QString& fileName, int chosenItem, int width, int height)
{
    const QByteArray name = record_library::nativeFileName(fileName);
    struct stat status {};
    if (fileName.isEmpty() || ::stat(name.constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return binaryItemBySize(0, width, height);
    // Opened at the first read, without waiting, and read only while a regular file stands there,
    // as every file the program reads.
    codec::Descriptor file;
    bool opened = false;
    const FilePartReader read = [&](std::int64_t offset, std::int64_t length) {
        if (!opened) {
            opened = true;
            file = codec::Descriptor(::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
            struct stat openedStatus {};
            if (file.isOpen() && (::fstat(file.get(), &openedStatus) != 0 || !S_ISREG(openedStatus.st_mode)))
                file = codec::Descriptor();
        }
        QByteArray part(file.isOpen() ? static_cast<qsizetype>(length) : 0, Qt::Uninitialized);
        qsizetype filled = 0;
        while (filled < part.size()) {
            const ssize_t got = ::pread(file.get(), part.data() + filled, static_cast<std::size_t>(part.size() - filled),
                                        static_cast<off_t>(offset + filled));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            filled += got;
        }
        part.truncate(filled);
        return part;
    };
    return binaryItemOfData(status.st_size, read, chosenItem, width, height);
}

record_library::PreviewKind previewImageKind(int recordType, int compressionItem)
{
    using record_library::PreviewKind;
    const bool second = compressionItem == 1;
    const record_library::RecordTypeFacts* facts = factsOf(recordType);
    // The binary fingerprints pack their rows as Type 6 does, the signatures as Type 8.
    if (facts && facts->bitonal && facts->fingerprint)
        return second ? PreviewKind::type6_group4 : PreviewKind::type6_packed;
    if (facts && facts->bitonal)
        return second ? PreviewKind::type8_group4 : PreviewKind::type8_packed;
    // "Grayscale uncompressed" is stored as given: shown as colour planes or grey by a Type-10
    // record, as grey samples by every other type, so previewed as such.
    if (facts && facts->raw_colour_planes && second)
        return PreviewKind::type10_uncompressed;
    return second ? PreviewKind::grey_uncompressed : PreviewKind::grey_detected;
}

QSize previewBoxSize(const QSize& pictureSize, const QSize& room)
{
    const auto boxOf = [&pictureSize](int longSide) { return window_support::pictureBoxSize(pictureSize, longSide); };
    const auto fits = [&room](const QSize& box) { return box.width() <= room.width() && box.height() <= room.height(); };
    QSize box = boxOf(kPreviewSide);
    if (pictureSize.isEmpty() || fits(box))
        return box;
    // Scaled to the room, then set right by the pixel that rounding may cost or spare.
    const double scale = std::min(double(room.width()) / box.width(), double(room.height()) / box.height());
    int longSide = std::max(1, static_cast<int>(kPreviewSide * scale));
    while (longSide > 1 && !fits(boxOf(longSide)))
        --longSide;
    while (longSide < kPreviewSide && fits(boxOf(longSide + 1)))
        ++longSide;
    return boxOf(longSide);
}

}  // namespace dialogs
