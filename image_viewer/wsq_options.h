#pragma once
// The WSQ encoding options as the WSQ properties dialog edits them: reading the edits' texts,
// the compression-ratio label, the key filters, and storing them into the codec settings.

#include <QChar>
#include <QString>

namespace image_viewer {

inline constexpr double kDefaultWsqBitrate = 0.75;
inline constexpr int kDefaultWsqPpi = 500;
inline constexpr int kMaxWsqPpi = 10000;
inline const QString kProposedWsqComment = QStringLiteral("Marlivox");

struct WsqOptions {
    double bitrate = kDefaultWsqBitrate;
    int ppi = kDefaultWsqPpi;
    QString comment;
    // Set when a text was no number or out of range (0 < bitrate <= 8, 1 <= ppi <= 10000) and its
    // default was taken instead; the dialog then tells the user.
    bool bitrateDefaulted = false;
    bool ppiDefaulted = false;
};

WsqOptions readWsqOptions(const QString& bitrateText, const QString& ppiText, const QString& comment,
                          QChar decimalSeparator);
// The notice shown when a default was taken; empty when none was.
QString wsqOptionsNotice(const WsqOptions& options);

// Into the codec settings: bitrate, resolution and comment (UTF-8).
void storeWsqOptions(const WsqOptions& options);

// The bitrate as the edit shows it (plain decimal, the given separator).
QString bitrateText(double bitrate, QChar decimalSeparator);
// "Compression ratio (approximately) is 10.667 : 1" for an edit text; "... is unknown" for an empty
// one; an empty result when the text gives no ratio (0 or no number: the label keeps its text).
QString compressionRatioText(const QString& bitrateText, QChar decimalSeparator);
inline const QString kCompressionRatioCaption = QStringLiteral("Compression ratio (approximately) is");

// Key filters: `navigation` is true for Home, End, Tab, Delete, Backspace, Left and Right;
// `currentText` is the text that stays beside the typed character (a selection is replaced).
bool bitrateKeyAllowed(const QString& currentText, QChar character, bool navigation, QChar decimalSeparator);
bool ppiKeyAllowed(const QString& currentText, QChar character, bool navigation);

}  // namespace image_viewer
