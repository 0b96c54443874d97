/*
 * Composes the status-bar texts shown when a file is opened, a picture is pasted or a record
 * picture is handed over by the main window. Size, compression and depth pieces are joined into
 * one line. For handed-over records, the compression name is looked up in the record library's
 * code tables, in the table that the record type's facts select. figuresKeptWithUnits can then
 * bind each number to its unit with a no-break space.
 */
#include "image_viewer/status_lines.h"

#include "image_viewer/image_formats.h"
#include "record_library/images/picture_depth.h"
#include "record_library/model/compression_codes.h"
#include "record_library/model/record_types.h"

#include <QRegularExpression>

#include <cfenv>
#include <cmath>

namespace image_viewer {

namespace {

QString number(int value) { return QString::number(value); }

QString sizeText(int width, int height)
{
    return QStringLiteral("Image info: width = ") + number(width) + QStringLiteral(", height = ") + number(height);
}

enum class CompressionGroup { Grey, Tagged, Binary, None };

// The order matters: no picture gives None, a bitonal type is Binary even if it has a binary
// header, a binary header makes it Grey, and only then do pixel-scale fields make it Tagged.
CompressionGroup groupOf(int recordType)
{
    const record_library::RecordTypeFacts* facts = record_library::recordTypeFacts(recordType);
    if (!facts || !facts->has_picture)
        return CompressionGroup::None;
    if (facts->bitonal)
        return CompressionGroup::Binary;
    if (facts->binary_header_size > 0)
        return CompressionGroup::Grey;
    // Type 99 names no compression here.
    return facts->has_pixel_scale_fields ? CompressionGroup::Tagged : CompressionGroup::None;
}

}  // namespace

QString depthText(QImage::Format format)
{
    // These formats are named before the bit count, which would otherwise report their storage
    // size instead.
    switch (format) {
    case QImage::Format_Invalid:
        return QStringLiteral("Unknown (source device)");
    case QImage::Format_RGB555:
    case QImage::Format_ARGB8555_Premultiplied:
        return QStringLiteral("15 bits");
    default:
        break;
    }
    switch (QImage::toPixelFormat(format).bitsPerPixel()) {
    case 1:
        return QStringLiteral("1 bit");
    case 4:
        return QStringLiteral("4 bits");
    case 8:
        return QStringLiteral("8 bits");
    case 16:
        return QStringLiteral("16 bits");
    case 24:
        return QStringLiteral("24 bits");
    case 32:
        return QStringLiteral("32 bits");
    // Any other size, such as 48 or 64 bits, is reported as "Unknown".
    default:
        return QStringLiteral("Unknown");
    }
}

QString openingLine(const QString& fileName) { return QStringLiteral("Opening file ") + fileName; }

QString openRefusedLine(const QString& fileName) { return openingLine(fileName) + QStringLiteral(" was refused"); }

QString openInfoLine(int width, int height, const QString& extension, const QString& depth,
                     const std::optional<WsqFileInfo>& wsq, int type8Compression)
{
    QString line = sizeText(width, height);
    const QString lower = extension.toLower();
    // The extension is compared in lower case. A ".wsq" without WSQ facts falls through to the
    // plain depth, and ".bin" always reports 1 bit whatever `depth` says.
    if (lower == QLatin1String(".wsq") && wsq) {
        line += QStringLiteral(", depth = 8 bits, ppi = ") + number(wsq->ppi) + QStringLiteral(", comments = ") +
                wsq->comment + QStringLiteral(", implementation number = ") + number(wsq->implementationNumber);
    } else if (lower == QLatin1String(".bin")) {
        line += QStringLiteral(", compression = ") + type8CompressionName(type8Compression) +
                QStringLiteral(", depth = 1 bit");
    } else {
        line += QStringLiteral(", depth = ") + depth;
    }
    return line;
}

QString loadingTimeText(double milliseconds, QChar decimalSeparator)
{
    // nearbyint follows the rounding mode, which is to nearest, ties to even.
    const int previousMode = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double rounded = std::nearbyint(milliseconds * 1000.0) / 1000.0;
    std::fesetround(previousMode);
    QString text = QString::number(rounded, 'f', 3);
    while (text.contains(QLatin1Char('.')) && (text.endsWith(QLatin1Char('0')) || text.endsWith(QLatin1Char('.'))))
        text.chop(1);
    // The separator is swapped only after trimming, because the trimming looks for '.'.
    text.replace(QLatin1Char('.'), decimalSeparator);
    return QStringLiteral(", loading time = ") + text + QStringLiteral(" ms");
}

QString pasteInfoLine(int width, int height, const QString& depth)
{
    // A pasted picture's depth is written with ":=".
    return sizeText(width, height) + QStringLiteral(", depth := ") + depth;
}

QString handOverCompressionName(int recordType, const QString& code)
{
    using namespace record_library;
    const CompressionGroup group = groupOf(recordType);
    if (group == CompressionGroup::None)
        return {};
    // `latin1` must outlive `text`, which views its bytes.
    const QByteArray latin1 = code.toLatin1();
    const std::string_view text = codeText(latin1);
    // Type 7 is named here by its number only, and every tagged type takes "WSQ".
    const CompressionCode* found = group == CompressionGroup::Binary ? binaryCompressionCode(text)
                                   : group == CompressionGroup::Grey ? greyCompressionCode(text, CodeSpelling::number)
                                                                     : greyCompressionCode(text, CodeSpelling::name, true);
    // A group that has a table but no matching code gives "Unknown"; the None group gives an empty
    // string.
    if (!found)
        return QStringLiteral("Unknown");
    return QString::fromLatin1(found->viewer_label.data(), static_cast<qsizetype>(found->viewer_label.size()));
}

QString handOverInfoLine(const main_window::ViewerHandOver& handOver)
{
    const QString head = QStringLiteral("   ") + sizeText(handOver.bitmap.width(), handOver.bitmap.height()) +
                         QStringLiteral(", compression = ") +
                         handOverCompressionName(handOver.recordType, handOver.compressionCode);
    const int type = handOver.recordType;
    // The depth of the picture as decoded; every record picture is kept in 24-bit RGB, so its format
    // alone would call a grey print colour.
    const QString decodedDepth = record_library::bitDepthText(handOver.bitDepth);
    // A Type-8 signature may be stored uncompressed as one grey or three RGB bytes per pixel.
    if (groupOf(type) == CompressionGroup::Binary)
        return head + QStringLiteral(", depth = ") + (decodedDepth.isEmpty() ? QStringLiteral("1 bit") : decodedDepth);
    // Raw and WSQ pictures carry their resolution and comment; the code counts in any spelling.
    const QByteArray code = handOver.compressionCode.toLatin1();
    // This lookup accepts the code as either a number or a name, whatever the record type.
    const record_library::CompressionCode* grey = record_library::greyCompressionCode(
        record_library::codeText(code), record_library::CodeSpelling::number_or_name, true);
    const bool greySamples = grey && (grey->path == record_library::DecodePath::raw ||
                                      grey->path == record_library::DecodePath::wsq);
    // Types 9 and 99 hand over no code of their own.
    if (groupOf(type) != CompressionGroup::None && greySamples) {
        // Uncompressed data may be colour planes.
        const QString depth = QStringLiteral(", depth = ") +
                              (decodedDepth.isEmpty() ? QStringLiteral("8 bits") : decodedDepth);
        // A density of -1 means it is unknown.
        const QString dpi = handOver.pixelsPerInch == -1
                                ? QStringLiteral(", dpi unknown")
                                : QStringLiteral(", dpi = ") + number(handOver.pixelsPerInch);
        return head + depth + dpi + QStringLiteral(", Comments: ") + handOver.comment;
    }
    // The main window hands over the record's own pixel density for these two, or "unknown".
    return head + QStringLiteral(", horizontal dpi = ") + handOver.horizontalValue +
           QStringLiteral(", vertical dpi = ") + handOver.verticalValue + QStringLiteral(", depth = ") +
           (decodedDepth.isEmpty() ? depthText(handOver.bitmap.format()) : decodedDepth);
}

QString figuresKeptWithUnits(const QString& line)
{
    // The pattern is compiled once. For example, "depth = 8 bits" becomes "8", a no-break space
    // and "bits", while `\b` keeps a word such as "bitsy" from matching.
    static const QRegularExpression figureAndUnit(QStringLiteral("(\\d) (bits?|ms)\\b"));
    QString shown = line;
    return shown.replace(figureAndUnit, QStringLiteral("\\1") + QChar(QChar::Nbsp) + QStringLiteral("\\2"));
}

}  // namespace image_viewer
