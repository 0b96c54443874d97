/*
 * Builds the fingerprint header dialog's code-list items from the record library's name tables,
 * each shown as "<name> (Code = <n>)". It also gives the caption, the compression a file's
 * extension implies, the preview size and the raw-size check OK applies. The functions keep no
 * state and may be called in any order.
 */
#include "dialogs/fingerprint_header_choices.h"

#include "dialogs/insert_image_choices.h"

#include "record_library/model/code_tables.h"
#include "record_library/model/compression_codes.h"
#include "window_support/picture_box.h"

#include <algorithm>

namespace dialogs {

namespace {

QString itemText(std::string_view name, int code)
{
    // A string_view need not end in a null, so its length is passed explicitly.
    return QStringLiteral("%1 (Code = %2)").arg(QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()))).arg(code);
}

std::string codeText(int code) { return std::to_string(code); }

}  // namespace

std::vector<CodeItem> impressionTypeItems()
{
    std::vector<CodeItem> items;
    // Skipping 9 and 16 to 19 leaves 0 to 8, 10 to 15 and 20 to 29, which is 25 items.
    for (int code = 0; code <= 29; ++code)
        if (code != 9 && (code <= 15 || code >= 20))
            items.push_back({code, itemText(record_library::impressionTypeName(codeText(code)), code)});
    return items;
}

std::vector<CodeItem> fingerPositionItems(bool withEmpty)
{
    std::vector<CodeItem> items;
    for (int code = 0; code <= 14; ++code)
        items.push_back({code, itemText(record_library::fingerPositionName(codeText(code)), code)});
    // 19 follows 14 directly, so 15 to 18 are not offered. The list has 16 items, or 17 with
    // withEmpty, where 255 comes last.
    items.push_back({19, itemText(record_library::fingerPositionName("19"), 19)});
    if (withEmpty)
        items.push_back({kEmptyFingerPosition, itemText(record_library::fingerPositionName("255"), kEmptyFingerPosition)});
    return items;
}

std::vector<CodeItem> scanningResolutionItems()
{
    return {{0, QStringLiteral("Minimum scanning resolution (Code = 0)")},
            {1, QStringLiteral("Native scanning resolution (Code = 1)")}};
}

std::vector<CodeItem> compressionItems(bool binaryRecord)
{
    std::vector<CodeItem> items;
    for (int code = 0; code <= (binaryRecord ? 1 : 6); ++code)
        items.push_back({code, itemText(binaryRecord ? record_library::binaryCompressionName(code)
                                                     : record_library::compressionAlgorithmName(code),
                                        code)});
    return items;
}

CodeItem unlistedItem(int code) { return {code, QStringLiteral("Unlisted (Code = %1)").arg(code)}; }

QString headerDialogCaption(int recordType)
{
    switch (recordType) {
    case 3: return QStringLiteral("Type-3 low-resolution grayscale fingerprint image");
    case 4: return QStringLiteral("Type-4 high-resolution grayscale fingerprint image");
    case 5: return QStringLiteral("Type-5 low-resolution binary fingerprint image");
    case 6: return QStringLiteral("Type-6 high-resolution binary fingerprint image");
    default: return {};
    }
}

int compressionOfFile(const QString& fileName)
{
    const record_library::CompressionCode* code = record_library::compressionCodeOfFile(fileName);
    // An extension the library does not map gives null, which is taken as raw data, code 0.
    return code ? code->number : 0;
}

QSize headerPreviewSize(const QSize& pictureSize, int longSide)
{
    return window_support::pictureBoxSize(pictureSize, longSide);
}

int headerPreviewSide(int roomBesideWholeLists)
{
    constexpr int kSmallestSide = 64;
    // Example: 500 pixels of room gives 310, 200 gives 200 and 40 gives 64.
    return std::clamp(roomBesideWholeLists, kSmallestSide, kHeaderPreviewSide);
}

std::optional<QString> rawSizeRefusal(int width, int height)
{
    // Both sides must lie in 1 to 65535. A 0 or 70000 in either gives the refusal, with the bound
    // written into its text.
    if (width >= 1 && width <= kMaxRawSide && height >= 1 && height <= kMaxRawSide)
        return std::nullopt;
    return QStringLiteral("Image width and height must be 1 to %1 for uncompressed or binary image data.").arg(kMaxRawSide);
}

}  // namespace dialogs
