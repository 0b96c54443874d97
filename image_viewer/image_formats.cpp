/*
 * Holds the viewer's two format tables and derives the rest from them: the extension lists, the
 * open and save dialog filter texts, the toolkit's format names, and the extension helpers. The
 * order of the openable-format rows fixes InputExtensionList, inputFormatLines, the open filters
 * and the folder masks together, so adding or moving a row changes all of them. On the save side,
 * kSaveFilters and OutputExtensionList run in parallel, both indexed by save code minus one, and
 * must stay in step with SaveFormatCode.
 */
#include "image_viewer/image_formats.h"

#include <QFileInfo>

namespace image_viewer {

namespace {

// Of several extensions in one row, only the first goes into the format's own open filter; all of
// them go into "All" and into the name checks.
struct InputFormat {
    const char* extensions;  // ";"-separated
    const char* line;
    const char* filterLine;  // the open filter's own text where it differs from "line (*.ext)"
};

// One row per openable format, in the order of the converter's list.
constexpr InputFormat kInputFormats[] = {
    {"wsq", "WSQ - FBI's Wavelet Scalar Quantization", nullptr},
    {"jp2", "JP2 - JPEG-2000 Part-1", nullptr},
    {"jpc", "JPC - JPC - JPEG-2000 Code Stream", nullptr},
    {"jpg;jpeg", "JPG - Joint Photographic Experts Group", nullptr},
    {"png", "PNG - Portable Network Graphics", nullptr},
    {"pnm", "PNM - Portable Any Map", nullptr},
    {"bmp", "BMP - Windows Bitmap Graphics", nullptr},
    {"ico", "ICO - Windows icons", nullptr},
    {"tif;tiff", "TIF - Tagged Information File Format", nullptr},
    {"gif", "GIF - Compuserve Graphic Interchange Format", "GIF - Compuserve Graphic Interchange Format(*.gif)"},
    {"tga", "TGA - Truevision Targa Graphic", nullptr},
    {"pcx", "PCX - ZSoft Paintbrush (PC Paintbrush Bitmap Graphic)", nullptr},
    {"rgb", "RGB - Silicon Graphics International true color", nullptr},
    {"psd", "PSD - Photoshop", nullptr},
    {"cel", "CEL - Autodesk / Animator Graphic (FLC and FLI formats)", nullptr},
    {"iff", "IFF - Amiga Bitmap Graphic", nullptr},
    {"pbm", "PBM - Portable Bitmap Format", nullptr},
    {"pgm", "PGM - Portable Graymap Format", nullptr},
    {"ppm", "PPM - Portable Pixmap Format", nullptr},
    {"bin", "BIN - ANSI/NIST-ITL 1-2000 Type-8 signature", nullptr},
};

// Index = save code - 1, in the order of OutputExtensionList; the two Type-8 entries share ".bin"
// and differ only in the compression they name.
constexpr const char* kSaveFilters[kSaveFormatCount] = {
    "WSQ - FBI's Wavelet Scalar Quantization (*.wsq)",
    "BMP - Windows Bitmap Graphics (*.bmp)",
    "TIF - Tagged Information File Format (*.tif)",
    "PNG - Portable Network Graphics (*.png)",
    "JPG - Joint Photographic Experts Group (*.jpg)",
    "RGB - Silicon Graphics International true color (*.rgb)",
    "TGA - Truevision Targa Graphic (*.tga)",
    "JP2 - JPEG-2000 Part-1 (*.jp2)",
    "JPC - JPEG-2000 Code Stream (*.jpc)",
    "PBM - Portable Bitmap Format (*.pbm)",
    "PGM - Portable Graymap Format (*.pgm)",
    "PPM - Portable Pixmap Format (*.ppm)",
    "BIN - ANSI/NIST-ITL 1-2000 Type-8 signature (Uncompressed scanned binary image data) (*.bin)",
    "BIN - ANSI/NIST-ITL 1-2000 Type-8 signature (ANSI/EIA-538-1988 facsimile compression) (*.bin)",
};

// The text before the first ';', for example "jpg" for "jpg;jpeg", or the whole entry when it has
// no ';'.
QString firstExtension(const InputFormat& format)
{
    return QString::fromLatin1(format.extensions).section(QLatin1Char(';'), 0, 0);
}

}  // namespace

const QStringList& InputExtensionList()
{
    // Built once, on the first call; later calls return the same list.
    static const QStringList list = [] {
        QStringList result;
        for (const InputFormat& format : kInputFormats)
            result.append(QString::fromLatin1(format.extensions));
        return result;
    }();
    return list;
}

const QStringList& OutputExtensionList()
{
    static const QStringList list{".wsq", ".bmp", ".tif", ".png", ".jpg", ".rgb", ".tga",
                                  ".jp2", ".jpc", ".pbm", ".pgm", ".ppm", ".bin", ".bin"};
    return list;
}

const QStringList& inputFormatLines()
{
    static const QStringList lines = [] {
        QStringList result;
        for (const InputFormat& format : kInputFormats)
            result.append(QString::fromLatin1(format.line));
        return result;
    }();
    return lines;
}

// The "All" filter lists every pattern of every row, both "*.jpg" and "*.jpeg" among them; the
// per-format filters that follow keep the table's order.
QStringList openDialogFilters()
{
    QStringList patterns;
    for (const InputFormat& format : kInputFormats)
        for (const QString& extension : QString::fromLatin1(format.extensions).split(QLatin1Char(';')))
            patterns.append(QStringLiteral("*.") + extension);
    // A name filter separates its patterns with blanks; a ";" would make them one pattern.
    QStringList filters{QStringLiteral("All (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')')};
    for (const InputFormat& format : kInputFormats) {
        // Only the GIF row sets its own text, which has no blank before its pattern.
        if (format.filterLine)
            filters.append(QString::fromLatin1(format.filterLine));
        else
            filters.append(QString::fromLatin1(format.line) + QStringLiteral(" (*.") + firstExtension(format) +
                           QLatin1Char(')'));
    }
    return filters;
}

QStringList saveDialogFilters()
{
    QStringList filters;
    for (const char* filter : kSaveFilters)
        filters.append(QString::fromLatin1(filter));
    return filters;
}

// Any compression other than 0 or 1 gives an empty name.
QString type8CompressionName(int compression)
{
    if (compression == 0)
        return QStringLiteral("Uncompressed scanned binary image data");
    if (compression == 1)
        return QStringLiteral("ANSI/EIA-538-1988 facsimile compression");
    return {};
}

QString fileExtension(const QString& fileName)
{
    // Taking the name part first keeps a dot in a folder name from counting: "v1.2/file" has no
    // extension, while "a.tar.gz" gives ".gz".
    const QString name = QFileInfo(fileName).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot);
}

QString changeFileExtension(const QString& fileName, const QString& extension)
{
    const QString oldExtension = fileExtension(fileName);
    // The old extension's length is cut from the end of the full name, so "d/b.png" with ".wsq"
    // gives "d/b.wsq", and "d/b" with ".wsq" gives "d/b.wsq".
    return fileName.left(fileName.size() - oldExtension.size()) + extension;
}

bool isToolkitExtension(const QString& extension) { return !toolkitFormatOfExtension(extension).isEmpty(); }

QByteArray toolkitFormatOfExtension(const QString& extension)
{
    // Lowering first makes ".JPEG" match; ".pnm" is handed to the toolkit's "ppm" reader.
    const QString lower = extension.toLower();
    if (lower == QLatin1String(".png"))
        return "png";
    if (lower == QLatin1String(".jpg") || lower == QLatin1String(".jpeg"))
        return "jpeg";
    if (lower == QLatin1String(".pnm"))
        return "ppm";
    if (lower == QLatin1String(".bmp"))
        return "bmp";
    if (lower == QLatin1String(".ico"))
        return "ico";
    if (lower == QLatin1String(".tif") || lower == QLatin1String(".tiff"))
        return "tiff";
    return {};
}

// Only codes 2 to 5 name a toolkit format; every other code gives an empty name.
QByteArray toolkitFormatOfCode(int code)
{
    switch (code) {
    case kSaveBmp:
        return "bmp";
    case kSaveTiff:
        return "tiff";
    case kSavePng:
        return "png";
    case kSaveJpeg:
        return "jpeg";
    default:
        return {};
    }
}

bool isViewerFileName(const QString& fileName)
{
    // The dot is dropped and the text lowered before it is compared with each split entry, so
    // "X.TIFF" matches "tif;tiff"; a name without an extension is never the viewer's.
    const QString extension = fileExtension(fileName).mid(1).toLower();
    if (extension.isEmpty())
        return false;
    for (const QString& entry : InputExtensionList())
        if (entry.split(QLatin1Char(';')).contains(extension))
            return true;
    return false;
}

const QStringList& folderListMasks()
{
    static const QStringList masks = [] {
        QStringList result;
        // The first 19 entries leave out the last one, "bin"; splitting "jpg;jpeg" and "tif;tiff"
        // gives 21 bare extensions, not "*." patterns.
        for (const QString& entry : InputExtensionList().mid(0, 19))
            result.append(entry.split(QLatin1Char(';')));
        return result;
    }();
    return masks;
}

}  // namespace image_viewer
