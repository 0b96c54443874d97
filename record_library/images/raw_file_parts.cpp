#include "record_library/images/raw_file_parts.h"

#include "codec/bitonal/group4.h"
#include "codec/checked_size.h"
#include "codec/files/descriptor.h"
#include "codec/files/whole_file_read.h"
#include "record_library/model/native_file_names.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <memory>
#include <span>

namespace record_library {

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
    // Every stream of the size, with its EOFB, lies within the longest: what follows it is no part
    // of the picture, and the insertion answers for it.
    if (start.size() == fileSize || start.size() >= longest)
        return kind == Kind::exact ? Group4Verdict::group4 : Group4Verdict::not_group4;
    // A stream the start holds with its EOFB is the file's stream, whatever follows: with a bit set
    // after the start, only an EOFB keeps it exact.
    if (kind == Kind::exact && codec::g4_fit(bytesOf(start + QByteArray(1, '\xFF')), width, height).kind == Kind::exact)
        return Group4Verdict::group4;
    return Group4Verdict::read_on;
}

codec::Descriptor openRegularFile(const QByteArray& name)
{
    if (name.isEmpty())
        return codec::Descriptor();
    codec::Descriptor file(::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat openedStatus {};
    if (file.isOpen() && (::fstat(file.get(), &openedStatus) != 0 || !S_ISREG(openedStatus.st_mode)))
        return codec::Descriptor();
    return file;
}

}  // namespace

FilePartReader filePartReader(const QString& fileName)
{
    struct OpenedFile {
        QByteArray name;
        bool opened = false;
        codec::Descriptor file;
    };
    auto state = std::make_shared<OpenedFile>();
    state->name = nativeFileName(fileName);
    return [state](std::int64_t offset, std::int64_t length) {
        if (!state->opened) {
            state->opened = true;
            state->file = openRegularFile(state->name);
        }
        QByteArray part(state->file.isOpen() && length > 0 ? static_cast<qsizetype>(length) : 0, Qt::Uninitialized);
        part.truncate(static_cast<qsizetype>(
            codec::read_fully(state->file.get(), part.data(), static_cast<std::size_t>(part.size()), offset).read));
        return part;
    };
}

bool shorterThanPackedRows(std::int64_t fileSize, std::int64_t width, std::int64_t height)
{
    return fileSize < (width + 7) / 8 * height;
}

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

bool partsReadAsGroup4(std::int64_t fileSize, const FilePartReader& read, bool group4Chosen, std::int32_t width,
                       std::int32_t height)
{
    const bool bySize = shorterThanPackedRows(fileSize, width, height);
    // Past the most a file may hold for a record, only the size counts.
    if (bySize || !group4Chosen || fileSize > std::numeric_limits<std::int32_t>::max())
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
        case Group4Verdict::group4: return true;
        case Group4Verdict::not_group4: return false;
        case Group4Verdict::read_on: break;
        }
        if (length == most)
            return false;  // not reached: the whole file or the longest stream has a verdict
    }
}

std::optional<bool> zerosToTheEnd(const QString& fileName, std::int64_t offset, std::int64_t fileSize)
{
    const codec::Descriptor file = openRegularFile(nativeFileName(fileName));
    if (!file.isOpen())
        return std::nullopt;
    constexpr std::int64_t kPart = std::int64_t{1} << 20;
    QByteArray part(static_cast<qsizetype>(kPart), Qt::Uninitialized);
    while (offset < fileSize) {
        // A hole reads as 0 bytes: only the data between holes is read.
        std::int64_t dataEnd = fileSize;
        const off_t data = ::lseek(file.get(), static_cast<off_t>(offset), SEEK_DATA);
        if (data < 0 && errno == ENXIO)
            return true;  // holes alone to the end
        if (data >= 0) {
            offset = data;
            const off_t hole = ::lseek(file.get(), data, SEEK_HOLE);
            if (hole > data)
                dataEnd = std::min<std::int64_t>(fileSize, hole);
        }
        while (offset < dataEnd) {
            const auto length = static_cast<std::size_t>(std::min(kPart, dataEnd - offset));
            if (codec::read_fully(file.get(), part.data(), length, offset).read != length)
                return std::nullopt;
            if (std::any_of(part.constData(), part.constData() + length, [](char c) { return c != 0; }))
                return false;
            offset += static_cast<std::int64_t>(length);
        }
    }
    return true;
}

std::int64_t binaryBytesUsed(std::int64_t fileSize, bool group4, std::int32_t width, std::int32_t height)
{
    const std::optional<std::int64_t> packed = codec::packed_byte_count(width, height);
    if (!packed || fileSize <= 0)
        return 0;
    return std::min(fileSize, group4 ? longestGroup4Stream(width, height) : *packed);
}

}  // namespace record_library
