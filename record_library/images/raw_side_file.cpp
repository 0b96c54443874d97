#include "record_library/images/raw_side_file.h"

#include "codec/files/whole_file_read.h"
#include "codec/files/write_basics.h"
#include "codec/raw_file_io.h"
#include "record_library/model/native_file_names.h"
#include "record_library/model/whole_file.h"

#include <QByteArray>
#include <QList>

#include <array>
#include <cstdint>
#include <optional>

namespace record_library {

namespace {

constexpr int kMaxSideDimension = 65535;
// Three short lines; anything much longer is not a side file, and reading it would let a stray large
// ".txt" cost memory.
constexpr qint64 kMaxSideFileRead = 64 * 1024;

int lastDotInName(const QString& path)
{
    const int slash = static_cast<int>(path.lastIndexOf(QLatin1Char('/')));
    const int dot = static_cast<int>(path.lastIndexOf(QLatin1Char('.')));
    return dot > slash ? dot : -1;
}

// The leading integer of a line: optional blanks, an optional sign, digits. Values beyond the
// range of interest saturate rather than overflow.
std::optional<std::int64_t> leadingInteger(const QByteArray& line)
{
    qsizetype i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < line.size() && (line[i] == '+' || line[i] == '-')) {
        negative = line[i] == '-';
        ++i;
    }
    const qsizetype firstDigit = i;
    std::int64_t value = 0;
    while (i < line.size() && line[i] >= '0' && line[i] <= '9') {
        if (value < (std::int64_t{1} << 40))
            value = value * 10 + (line[i] - '0');
        ++i;
    }
    if (i == firstDigit)
        return std::nullopt;
    return negative ? -value : value;
}

}  // namespace

QString sideFileName(const QString& path)
{
    // Through a link at the data file's name the pair is the one where the link points, as a save
    // through the link writes it.
    const std::string followed = codec::followed_link(nativeFileName(path).toStdString());
    return sideFileNameBeside(fileNameFromNative(QByteArrayView(followed.data(), static_cast<qsizetype>(followed.size()))));
}

QString sideFileNameBeside(const QString& dataFile)
{
    const int dot = lastDotInName(dataFile);
    if (dot >= 0 && dataFile.mid(dot).compare(QLatin1String(".txt"), Qt::CaseInsensitive) == 0)
        return {};
    return (dot >= 0 ? dataFile.left(dot) : dataFile) + QStringLiteral(".txt");
}

SideFileStatus readRawSideFile(const QString& dataFile, RawSideFile& out)
{
    const QString name = sideFileName(dataFile);
    if (name.isEmpty())
        return SideFileStatus::Missing;
    // Through the one reader: a pipe or device at the name is not waited on but taken as no side file
    // worth reading, as one that cannot be opened is.
    QByteArray text;
    const codec::WholeFileRead read = readWholeFile(name, text, kMaxSideFileRead);
    if (read.failure == codec::ReadFailure::NotFound)
        return SideFileStatus::Missing;
    if (!read.ok())
        return SideFileStatus::Invalid;
    const QList<QByteArray> lines = text.split('\n');
    if (lines.size() < 3)
        return SideFileStatus::Invalid;
    std::array<std::int64_t, 3> values{};
    for (std::size_t k = 0; k < values.size(); ++k) {
        const std::optional<std::int64_t> value = leadingInteger(lines[static_cast<qsizetype>(k)]);
        if (!value)
            return SideFileStatus::Invalid;
        values[k] = *value;
    }
    const auto inSize = [](std::int64_t v) { return v >= 1 && v <= kMaxSideDimension; };
    if ((values[0] != 0 && values[0] != 1) || !inSize(values[1]) || !inSize(values[2]))
        return SideFileStatus::Invalid;
    out = RawSideFile{static_cast<int>(values[0]), static_cast<int>(values[1]), static_cast<int>(values[2])};
    return SideFileStatus::Valid;
}

QByteArray rawSideFileText(const RawSideFile& values)
{
    return QByteArray::number(values.compression) + "\r\n" + QByteArray::number(values.width) + "\r\n" +
           QByteArray::number(values.height) + "\r\n";
}

bool writeRawSideFile(const QString& dataFile, const RawSideFile& values)
{
    const QString name = sideFileName(dataFile);
    if (name.isEmpty())
        return false;
    const QByteArray text = rawSideFileText(values);
    return codec::write_raw_from_memsize(nativeFileName(name).constData(),
                                         reinterpret_cast<const std::uint8_t*>(text.constData()),
                                         static_cast<std::int32_t>(text.size())) == 0;
}

RawImageWork& rawImageWork()
{
    static RawImageWork work;
    return work;
}

void resetRawImageWork()
{
    rawImageWork() = RawImageWork{};
}

}  // namespace record_library
