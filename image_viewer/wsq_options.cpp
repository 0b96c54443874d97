/*
 * Turns the WSQ dialog's edit texts into encoding options. Each value that is no number or out of
 * range falls back to its default and is flagged, and the notice is built from those flags.
 * storeWsqOptions writes the options into the codec settings. The remaining functions format the
 * bitrate and the compression ratio with the locale's separator and filter typed keys for the
 * bitrate and ppi edits.
 */
#include "image_viewer/wsq_options.h"

#include "codec/codec_settings.h"

#include <cmath>
#include <optional>

namespace image_viewer {

namespace {

bool isAsciiDigit(QChar character) { return character >= QLatin1Char('0') && character <= QLatin1Char('9'); }

std::optional<double> readDecimal(const QString& text, QChar decimalSeparator)
{
    // With a comma separator, " 1,5 " becomes "1.5" and reads as 1.5. A text "1.5" is refused
    // outright, so a point is never taken for the locale's own separator.
    QString normalised = text.trimmed();
    if (decimalSeparator != QLatin1Char('.')) {
        if (normalised.contains(QLatin1Char('.')))
            return std::nullopt;
        normalised.replace(decimalSeparator, QLatin1Char('.'));
    }
    bool ok = false;
    const double value = normalised.toDouble(&ok);
    // The finite check keeps any non-finite parse result out of the options.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

}  // namespace

WsqOptions readWsqOptions(const QString& bitrateText, const QString& ppiText, const QString& comment,
                          QChar decimalSeparator)
{
    WsqOptions options;
    options.comment = comment;
    const std::optional<double> bitrate = readDecimal(bitrateText, decimalSeparator);
    // The range is 0 exclusive to 8 inclusive, so 0, negatives and empty text all take the
    // default.
    if (bitrate && *bitrate > 0.0 && *bitrate <= 8.0)
        options.bitrate = *bitrate;
    else
        options.bitrateDefaulted = true;
    bool ok = false;
    const int ppi = ppiText.trimmed().toInt(&ok);
    if (ok && ppi >= 1 && ppi <= kMaxWsqPpi)
        options.ppi = ppi;
    else
        options.ppiDefaulted = true;
    return options;
}

QString wsqOptionsNotice(const WsqOptions& options)
{
    QString notice;
    if (options.bitrateDefaulted)
        notice += QStringLiteral("The bitrate must be a number above 0 and at most 8; the bitrate 0.75 is used.");
    if (options.ppiDefaulted) {
        if (!notice.isEmpty())
            notice += QStringLiteral("\r\n");
        notice += QStringLiteral("The pixels per inch must be a whole number from 1 to %1; %2 ppi are used.")
                      .arg(kMaxWsqPpi)
                      .arg(kDefaultWsqPpi);
    }
    return notice;
}

void storeWsqOptions(const WsqOptions& options)
{
    codec::set_wsq_bitrate(options.bitrate);
    codec::set_image_ppi(options.ppi);
    // The UTF-8 bytes come from a temporary QByteArray, valid only for the duration of this call.
    codec::set_image_comment(options.comment.toUtf8().constData());
}

QString bitrateText(double bitrate, QChar decimalSeparator)
{
    QString text = QString::number(bitrate, 'g', 15);
    text.replace(QLatin1Char('.'), decimalSeparator);
    return text;
}

QString compressionRatioText(const QString& text, QChar decimalSeparator)
{
    if (text.isEmpty())
        return kCompressionRatioCaption + QStringLiteral(" unknown");
    // A text that is no number falls back to the default 0.75, so the label shows 10.667. Only a
    // bitrate of exactly 0 yields an empty result. With a comma separator, "0,75" gives "10,667 :
    // 1".
    const double bitrate = readDecimal(text, decimalSeparator).value_or(kDefaultWsqBitrate);
    if (bitrate == 0.0)
        return {};
    QString ratio = QString::number(8.0 / bitrate, 'f', 3);
    ratio.replace(QLatin1Char('.'), decimalSeparator);
    return kCompressionRatioCaption + QLatin1Char(' ') + ratio + QStringLiteral(" : 1");
}

bool bitrateKeyAllowed(const QString& currentText, QChar character, bool navigation, QChar decimalSeparator)
{
    if (navigation)
        return true;
    // An existing text of 5 characters refuses any further character, so the edit holds at most 5.
    // A second separator is also refused.
    if (currentText.size() >= 5)
        return false;
    if (isAsciiDigit(character))
        return true;
    if (character == decimalSeparator)
        return !currentText.contains(decimalSeparator);
    return false;
}

bool ppiKeyAllowed(const QString& currentText, QChar character, bool navigation)
{
    if (navigation)
        return true;
    // A digit is accepted only while the remaining text has at most 4 characters, which allows at
    // most 5 digits.
    return currentText.size() <= 4 && isAsciiDigit(character);
}

}  // namespace image_viewer
