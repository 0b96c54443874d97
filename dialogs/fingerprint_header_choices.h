#pragma once
// What the fingerprint header dialog decides without a widget: the items of its code lists, the
// caption, the compression a chosen file brings, the size of the preview and the checks OK makes.

#include <QSize>
#include <QString>

#include <optional>
#include <vector>

namespace dialogs {

// One item of a code list: the text shown and the code it stands for.
struct CodeItem {
    int code = 0;
    QString text;  // "<name> (Code = <code>)"
};

// IMP: 0 to 8, 10 to 15, 20 to 29.
std::vector<CodeItem> impressionTypeItems();
// FGP1: 0 to 14 and 19; FGP2 to FGP6 also 255 ("Empty") last.
std::vector<CodeItem> fingerPositionItems(bool withEmpty);
// ISR: 0 minimum, 1 native scanning resolution.
std::vector<CodeItem> scanningResolutionItems();
// GCA: 0 to 6 for grey records, 0 and 1 for binary ones.
std::vector<CodeItem> compressionItems(bool binaryRecord);
// The item a code that its list does not hold is shown as, so that the code is kept, not replaced.
CodeItem unlistedItem(int code);

inline constexpr int kEmptyFingerPosition = 255;

// The dialog's caption for record Types 3 to 6; empty for any other.
QString headerDialogCaption(int recordType);

// The compression code a grey record takes from a chosen file's extension (".wsq" 1, ".jpg" and
// ".jpeg" 2, ".jp2" 4, ".png" 6), or 0 for raw data (any other extension).
int compressionOfFile(const QString& fileName);

// The preview's box: `longSide` pixels (310 unless the screen leaves less) on the long side, halves
// to the even neighbour; empty for an empty picture.
inline constexpr int kHeaderPreviewSide = 310;
QSize headerPreviewSize(const QSize& pictureSize, int longSide = kHeaderPreviewSide);

// The preview's long side where the screen leaves `roomBesideWholeLists` pixels beside the fields
// with their lists as wide as their items: the preview shrinks first, so that the lists show their
// items and codes, down to 64 pixels, below which a preview tells nothing; only then do the lists
// narrow. Never above 310.
int headerPreviewSide(int roomBesideWholeLists);

// Why OK cannot write the given size for raw or binary image data (it needs 1 to 65535 for
// both), or nothing when it can.
std::optional<QString> rawSizeRefusal(int width, int height);

}  // namespace dialogs
