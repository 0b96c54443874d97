/*
 * Builds the three text blocks of the About page as plain string lists: a caption that joins a
 * fixed prefix to the product version, a memo of fixed lines around the list of readable formats,
 * and system lines that are recomputed on each call. Nothing here touches widgets. The About page
 * joins each list with newlines and writes it into a read-only editor, so an empty string in a
 * list becomes a blank line. The settings location arrives already formatted by the caller,
 * including any not-writable suffix.
 */
#include "image_viewer/viewer_about.h"

#include "codec/wsq/wsq_stream.h"
#include "image_viewer/image_formats.h"
#include "window_support/system_facts.h"

namespace image_viewer {

QString glimmersetAboutCaption() { return QStringLiteral("Glimmerset v. ") + window_support::productVersion(); }

QStringList aboutMemoLines()
{
    QStringList lines{
        QStringLiteral("Views and converts between WSQ and other graphic file formats."),
        QStringLiteral("The WSQ codec of Glimmerset is offered to software developers as an SDK."),
        QString(),
        QStringLiteral("For latest version and more information please visit:"),
        window_support::publisherWebSite(),
        QString(),
        QStringLiteral("Supported image formats:"),
    };
    // `line` is taken by value, so the two rewrites below change only the copy appended here and
    // leave the format list itself as it is. Every other format line is appended unchanged and in
    // its original order.
    for (QString line : inputFormatLines()) {
        // Matched by prefix: any line starting "JPC - JPC - " or "IFF - " is replaced whole by the
        // fixed wording, whatever followed the prefix.
        if (line.startsWith(QStringLiteral("JPC - JPC - ")))
            line = QStringLiteral("JPC - JPEG-2000 Code Stream");
        else if (line.startsWith(QStringLiteral("IFF - ")))
            line = QStringLiteral("IFF - Amiga Bitmap Graphic (8 bits)");
        lines.append(line);
    }
    lines << QString() << QStringLiteral("WSQ format description") << QString()
          << QStringLiteral("The FBI developed the Wavelet Scalar Quantization method when it turned its archive of "
                            "tens of millions of inked fingerprint cards into digital images.")
          << QStringLiteral("Lossless methods could not shrink the scanned cards enough to store and send them, "
                            "and JPEG at useful ratios blurred and blocked the fine ridge detail that examiners and "
                            "matchers depend on.")
          << QStringLiteral("WSQ splits the image into frequency bands with a wavelet transform, quantizes each band "
                            "by its own step and codes the result with Huffman codes.")
          << QStringLiteral("It keeps the very high resolution detail of greyscale fingerprint images at typical "
                            "compression ratios of 12:1 to 15:1.")
          << QString() << QStringLiteral("WSQ file format specifications") << QString()
          << QStringLiteral("Name: FBI's Wavelet Scalar Quantization file format.")
          << QStringLiteral("Also known as: FBI Fingerprint Format or FBI WSQ")
          << QStringLiteral("Application: The standard file format used by the FBI for storage and interchange of "
                            "grayscale fingerprint images")
          << QStringLiteral("Originator: FBI (U.S. Federal Bureau of Investigation)") << QStringLiteral("Type: Bitmap")
          << QStringLiteral("Colors: 8 bit grayscale") << QStringLiteral("Compression: Wavelet Scalar Quantization")
          << QStringLiteral("Maximum image size: 64K x 64K") << QStringLiteral("Multiple images per file: No")
          << QString() << QStringLiteral("Importance of WSQ format") << QString()
          << QStringLiteral("Electronic fingerprint images submitted to the FBI through IAFIS or EFIPS may not be "
                            "compressed with any technique other than WSQ.");
    return lines;
}

// Memory and system are queried on every call, so the figures are those at the moment the page is
// filled. The settings text stands alone on the line after its label.
QStringList systemInfoLines(const QString& settingsLocationText)
{
    return {
        QStringLiteral("FBI certified WSQ implementation number: ") + QString::number(codec::kWsqSoftwareNumber),
        window_support::compiledForLine(QStringLiteral("Glimmerset")),
        QStringLiteral("INI file location:"),
        settingsLocationText,
        window_support::availableMemoryLine(window_support::availableMemoryBytes()),
        window_support::operatingSystemLine(),
    };
}

}  // namespace image_viewer
