// The status line texts of opening, pasting and the main window's hand-over.

#include "image_viewer/status_lines.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QRegularExpression>
#include <QStringList>
#include <QTextLayout>

#include <ostream>

// Lets gtest print a QString as quoted text when an EXPECT_EQ on two status lines fails, so the
// mismatch can be read.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace {

// Builds an 800 x 750 hand-over whose horizontal and vertical values are the texts "800" and
// "750". The rows below can then show which record groups print those texts as dpi. A ppi of -1
// prints as "dpi unknown" in the groups that report ppi. In the last rows the RGB888 and RGB32
// formats give "24 bits" and "32 bits".
main_window::ViewerHandOver handOver(int recordType, const char* code, int ppi = -1, QImage::Format format = QImage::Format_RGB888)
{
    main_window::ViewerHandOver result;
    result.bitmap = QImage(800, 750, format);
    result.recordType = recordType;
    result.compressionCode = QString::fromLatin1(code);
    result.pixelsPerInch = ppi;
    result.horizontalValue = QStringLiteral("800");
    result.verticalValue = QStringLiteral("750");
    result.comment = QStringLiteral("NIST_COM");
    return result;
}

// Takes the hand-over by value and sets the depth its decoder found. In these rows that depth wins
// over the picture's format: type 8 code "0" with 8 gives "8 bits", while plain type 5 code "0"
// gives "1 bit".
main_window::ViewerHandOver withDepth(main_window::ViewerHandOver handOver, int bits)
{
    handOver.bitDepth = bits;
    return handOver;
}

// Each group has its own wording. Types 4 and 14 name "1" and "WSQ20" as WSQ and report dpi and
// comments. The type 8 and 5 rows end after the depth. The rows for the JPEG and PNG codes print
// the horizontal and vertical values as dpi and drop the comment.
TEST(HandOverLine, FollowsTheFormOfEachRecordGroup)
{
    struct Case {
        main_window::ViewerHandOver input;
        const char* expected;
    };
    // Lowercase "jpegb" gives "Unknown" where "JPEGB" is named, so the codes are matched exactly.
    // Type 99 and type 9 fall outside every group and print an empty compression name.
    const Case cases[] = {
        {handOver(4, "1", 500),
         "   Image info: width = 800, height = 750, compression = WSQ, depth = 8 bits, dpi = 500, Comments: NIST_COM"},
        {handOver(4, "1", -1),
         "   Image info: width = 800, height = 750, compression = WSQ, depth = 8 bits, dpi unknown, Comments: NIST_COM"},
        {handOver(14, "WSQ20", 500),
         "   Image info: width = 800, height = 750, compression = WSQ, depth = 8 bits, dpi = 500, Comments: NIST_COM"},
        {handOver(10, "WSQ", 500),
         "   Image info: width = 800, height = 750, compression = WSQ, depth = 8 bits, dpi = 500, Comments: NIST_COM"},
        {handOver(13, "NONE", 500),
         "   Image info: width = 800, height = 750, compression = None, depth = 8 bits, dpi = 500, Comments: NIST_COM"},
        {handOver(8, "1"),
         "   Image info: width = 800, height = 750, compression = ANSI/EIA-538-1988 facsimile compression algorithm "
         "(FAX Group 4 standard), depth = 1 bit"},
        {handOver(8, "2"),
         "   Image info: width = 800, height = 750, compression = Vectorized image data is not supported, depth = 1 bit"},
        {handOver(5, "0"), "   Image info: width = 800, height = 750, compression = None, depth = 1 bit"},
        // A signature stored as grey or colour bytes, as its decoder found it.
        {withDepth(handOver(8, "0"), 8), "   Image info: width = 800, height = 750, compression = None, depth = 8 bits"},
        {withDepth(handOver(8, "0"), 24), "   Image info: width = 800, height = 750, compression = None, depth = 24 bits"},
        {withDepth(handOver(8, "0"), 1), "   Image info: width = 800, height = 750, compression = None, depth = 1 bit"},
        // Uncompressed colour planes and a grey lossless JPEG, by the depth they were decoded in.
        {withDepth(handOver(10, "NONE"), 24),
         "   Image info: width = 800, height = 750, compression = None, depth = 24 bits, dpi unknown, Comments: "
         "NIST_COM"},
        {withDepth(handOver(14, "JPEGL"), 8),
         "   Image info: width = 800, height = 750, compression = JPEG ISO/IEC 10918 (Lossless), horizontal dpi = 800, "
         "vertical dpi = 750, depth = 8 bits"},
        {handOver(13, "jpegb"),
         "   Image info: width = 800, height = 750, compression = Unknown, horizontal dpi = 800, vertical dpi = 750, "
         "depth = 24 bits"},
        {handOver(10, "JPEGB"),
         "   Image info: width = 800, height = 750, compression = JPEG ISO/IEC 10918 (Lossy), horizontal dpi = 800, "
         "vertical dpi = 750, depth = 24 bits"},
        {handOver(17, "JP2L"),
         "   Image info: width = 800, height = 750, compression = JPEG 2000 ISO/IEC 15444-1 (Lossless), horizontal "
         "dpi = 800, vertical dpi = 750, depth = 24 bits"},
        {handOver(7, "6"),
         "   Image info: width = 800, height = 750, compression = PNG (Portable Network Graphics), horizontal dpi = "
         "800, vertical dpi = 750, depth = 24 bits"},
        {handOver(99, "", -1, QImage::Format_RGB32),
         "   Image info: width = 800, height = 750, compression = , horizontal dpi = 800, vertical dpi = 750, depth = "
         "32 bits"},
        {handOver(9, "", 500),
         "   Image info: width = 800, height = 750, compression = , horizontal dpi = 800, vertical dpi = 750, depth = "
         "24 bits"},
    };
    // The streamed type and code identify the failing row, since the message otherwise shows only
    // the two texts.
    for (const Case& c : cases)
        EXPECT_EQ(image_viewer::handOverInfoLine(c.input), QString::fromLatin1(c.expected))
            << "type " << c.input.recordType << " code " << c.input.compressionCode.toStdString();
}

// A code counts only within its own group. "4" on type 3 is JPEG 2000 lossy, but "NONE" on type 3,
// "5" on type 6 and "png" on type 16 give "Unknown". Type 99 is in no group and gives an empty
// name rather than "Unknown".
TEST(CompressionName, ComparesCodesExactlyWithinTheGroup)
{
    EXPECT_EQ(image_viewer::handOverCompressionName(3, "4"), "JPEG 2000 ISO/IEC 15444-1 (Lossy)");
    EXPECT_EQ(image_viewer::handOverCompressionName(3, "NONE"), "Unknown");  // a tagged code on a binary type
    EXPECT_EQ(image_viewer::handOverCompressionName(6, "1"),
              "ANSI/EIA-538-1988 facsimile compression algorithm (FAX Group 4 standard)");
    EXPECT_EQ(image_viewer::handOverCompressionName(6, "5"), "Unknown");
    EXPECT_EQ(image_viewer::handOverCompressionName(16, "PNG"), "PNG (Portable Network Graphics)");
    EXPECT_EQ(image_viewer::handOverCompressionName(16, "png"), "Unknown");
    EXPECT_EQ(image_viewer::handOverCompressionName(99, "1"), "");
}

TEST(OpenLine, CarriesWhatEachKindOfFileTells)
{
    // The three fields are ppi, comment and implementation number. 0x1234 prints in decimal as
    // 4660. The .wsq line says 8 bits even though "24 bits" is passed.
    const image_viewer::WsqFileInfo wsq{500, QStringLiteral("NIST_COM 1"), 0x1234};
    EXPECT_EQ(image_viewer::openInfoLine(804, 752, ".wsq", "24 bits", wsq, 0),
              "Image info: width = 804, height = 752, depth = 8 bits, ppi = 500, comments = NIST_COM 1, "
              "implementation number = 4660");
    // ".BIN" in capitals is still taken as binary data. The last argument picks the compression
    // words: 1 for facsimile, 0 for uncompressed. Both .bin lines say 1 bit whatever depth text is
    // passed.
    EXPECT_EQ(image_viewer::openInfoLine(13, 2, ".BIN", "24 bits", std::nullopt, 1),
              "Image info: width = 13, height = 2, compression = ANSI/EIA-538-1988 facsimile compression, depth = 1 bit");
    EXPECT_EQ(image_viewer::openInfoLine(13, 2, ".bin", "24 bits", std::nullopt, 0),
              "Image info: width = 13, height = 2, compression = Uncompressed scanned binary image data, depth = 1 bit");
    // Other extensions pass the given depth text through and carry no compression part.
    EXPECT_EQ(image_viewer::openInfoLine(640, 480, ".png", "8 bits", std::nullopt, 0),
              "Image info: width = 640, height = 480, depth = 8 bits");
    // The paste line writes "depth :=" where the open line writes "depth =".
    EXPECT_EQ(image_viewer::pasteInfoLine(640, 480, "32 bits"), "Image info: width = 640, height = 480, depth := 32 bits");
    EXPECT_EQ(image_viewer::openingLine("/a/b.wsq"), "Opening file /a/b.wsq");
}

TEST(OpenLine, LoadingTimeIsRoundedHalfToEvenToThreeDecimals)
{
    struct Case {
        double ms;
        QChar separator;
        const char* text;
    };
    const Case cases[] = {
        {12.3456, '.', ", loading time = 12.346 ms"}, {2.0625, '.', ", loading time = 2.062 ms"},
        {2.1875, '.', ", loading time = 2.188 ms"},   {7.0, '.', ", loading time = 7 ms"},
        {2.5, ',', ", loading time = 2,5 ms"},        {1234.125, '.', ", loading time = 1234.125 ms"},
    };
    // The streamed value names the failing row.
    for (const Case& c : cases)
        EXPECT_EQ(image_viewer::loadingTimeText(c.ms, c.separator), QString::fromLatin1(c.text)) << c.ms;
}

TEST(DepthText, NamesThePixelFormats)
{
    struct Case {
        QImage::Format format;
        const char* text;
    };
    // Format_Invalid has its own "source device" wording. Grayscale8 and Indexed8 both give "8
    // bits", and a format with no entry, such as RGBA64, gives "Unknown".
    const Case cases[] = {
        {QImage::Format_Invalid, "Unknown (source device)"}, {QImage::Format_Mono, "1 bit"},
        {QImage::Format_Grayscale8, "8 bits"},              {QImage::Format_Indexed8, "8 bits"},
        {QImage::Format_RGB555, "15 bits"},                  {QImage::Format_RGB16, "16 bits"},
        {QImage::Format_RGB888, "24 bits"},                  {QImage::Format_ARGB32, "32 bits"},
        {QImage::Format_RGBA64, "Unknown"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(image_viewer::depthText(c.format), QString::fromLatin1(c.text)) << c.format;
}

// Whether the text, broken at its blanks to lines of `width` pixels as a label breaks it, ends a line
// in a figure and begins the next with its unit.
bool partsAFigureFromItsUnit(const QString& text, int width)
{
    // Lays the text out in the application font with word wrap, the way a label breaks it.
    QTextLayout layout(text, QGuiApplication::font());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    // Each line must get its width before its start and length are read. Lines are created until
    // the layout has no text left and returns an invalid line.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        lines.append(text.mid(line.textStart(), line.textLength()));
    }
    layout.endLayout();
    // Matches "bit", "bits" or "ms" at a line's start only when a word boundary follows, so
    // "bitsy" and "msec" do not count as units.
    static const QRegularExpression unitFirst(QStringLiteral("^(bits?|ms)\\b"));
    for (qsizetype index = 1; index < lines.size(); ++index) {
        // Trimming drops the blank a break leaves at the end of the line before. For example,
        // "depth = 8 " followed by "bits, dpi" still counts as a parted figure.
        const QString before = lines[index - 1].trimmed();
        if (!before.isEmpty() && before.back().isDigit() && unitFirst.match(lines[index]).hasMatch())
            return true;
    }
    return false;
}

// A blank between a figure and bit, bits or ms becomes a no-break space. "bitsy", "msec", the
// double blank in "4  bits" and figures without a unit are left as they are.
TEST(StatusLineText, FiguresStayWithTheirUnitsWhereverTheLineBreaks)
{
    struct Case {
        const char* line;
        const char* shown;  // '~' for the no-break space
    };
    const Case cases[] = {
        {"depth = 8 bits, dpi = 500", "depth = 8~bits, dpi = 500"},
        {"depth := 1 bit", "depth := 1~bit"},
        {", loading time = 2,5 ms", ", loading time = 2,5~ms"},
        {"width = 500, height = 400", "width = 500, height = 400"},
        {"Comments: 8 bitsy 3 msec 4  bits", "Comments: 8 bitsy 3 msec 4  bits"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(image_viewer::figuresKeptWithUnits(QString::fromLatin1(c.line)),
                  QString::fromLatin1(c.shown).replace(QLatin1Char('~'), QChar(QChar::Nbsp)));

    // A real status line joins the hand-over text and the loading time, so it holds "8 bits",
    // "500" and "2.5 ms".
    const QString line = image_viewer::handOverInfoLine(handOver(14, "WSQ20", 500)) +
                         image_viewer::loadingTimeText(2.5, QLatin1Char('.'));
    const QString shown = image_viewer::figuresKeptWithUnits(line);
    bool plainBlankParts = false;
    // Sweeps every label width from 40 to 1000 pixels. No width may part a figure from its unit
    // once the blanks are no-break spaces.
    for (int width = 40; width <= 1000; ++width) {
        // Collects whether any width parts the plain text, which proves the sweep really reaches
        // such breaks and the checks below it are not empty.
        plainBlankParts = plainBlankParts || partsAFigureFromItsUnit(line, width);
        EXPECT_FALSE(partsAFigureFromItsUnit(shown, width)) << width;
    }
    // Some of the widths do part them where the blank is a plain one.
    EXPECT_TRUE(plainBlankParts);
}

}  // namespace
