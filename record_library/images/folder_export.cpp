#include "record_library/images/folder_export.h"

#include "record_library/model/library_state.h"
#include "record_library/model/new_transaction.h"
#include "record_library/model/parser.h"
#include "record_library/model/queries.h"

#include <QDir>

#include <set>
#include <span>

namespace record_library {

namespace {

// Written whole through a temporary file; a failure is reported and the export goes on.
void writeExportFile(const QDir& folder, const QString& name, std::span<const std::uint8_t> bytes)
{
    const QString path = folder.filePath(name);
    // Each file whole or not at all, without waiting on the disk for every one of them.
    const FileWriteResult result = writeWholeFile(path, bytes, WriteDurability::Unsynced);
    if (result.written)
        return;
    const QString details = result.created ? QStringLiteral("EWriteError: Unable to write file \"")
                                           : QStringLiteral("EFCreateError: Unable to create file \"");
    showLibraryError(QStringLiteral("String could not be written. Details: ") + details + path + QStringLiteral("\": ") +
                     result.reason);
}

void writeExportFile(const QDir& folder, const QString& name, const QByteArray& text)
{
    writeExportFile(folder, name,
                    std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.constData()),
                                                  static_cast<std::size_t>(text.size())));
}

// "typeN_IDC", with "_2", "_3", ... when that name was used before in this export.
QString uniqueBaseName(std::int32_t record_type, std::int32_t idc, std::set<QString>& used)
{
    const QString base = QStringLiteral("type%1_%2").arg(record_type).arg(idc);
    QString name = base;
    for (int k = 2; used.count(name) != 0; ++k)
        name = base + QStringLiteral("_%1").arg(k);
    used.insert(name);
    return name;
}

}  // namespace

QString exportExtension(std::int32_t record_type, const QByteArray& code)
{
    if (const RecordTypeFacts* facts = recordTypeFacts(record_type); facts && facts->bitonal)
        return QStringLiteral(".bin");
    if (code == "1" || code == "WSQ20" || code == "WSQ")
        return QStringLiteral(".wsq");
    if (code == "2" || code == "JPEGB" || code == "3" || code == "JPEGL")
        return QStringLiteral(".jpg");
    if (code == "4" || code == "JP2" || code == "5" || code == "JP2L")
        return QStringLiteral(".jp2");
    if (code == "6" || code == "PNG")
        return QStringLiteral(".png");
    return QStringLiteral(".bin");
}

void exportAllRecordsToFolder(const QString& folder_path)
{
    if (!QDir().mkpath(folder_path)) {  // true also when the folder is there already
        showLibraryError(QStringLiteral("Error: cannot create \r\n") + folder_path + QStringLiteral("\r\n") +
                         QStringLiteral(" directory."));
        return;
    }
    const QDir folder(folder_path);
    auto& lib = library();

    if (lib.export_record_type[1] && isRecordTypePresent(1)) {
        if (const auto listing = getRecordFieldsText(1, 0); listing && !listing->isEmpty())
            writeExportFile(folder, QStringLiteral("type1.txt"), *listing);
    }

    // The types with records, in table order.
    for (const RecordTypeFacts& facts : allRecordTypes()) {
        const std::int32_t record_type = facts.type;
        if (!facts.has_record_list || !lib.export_record_type[record_type] || !isRecordTypePresent(record_type))
            continue;
        std::set<QString> used;
        const std::int32_t count = recordListCount(record_type);
        for (std::int32_t index = 0; index < count; ++index) {
            const Record* record = recordAt(record_type, index);
            if (!record)
                continue;
            const QString base = uniqueBaseName(record_type, integerOr(record->idc, -1), used);
            // The record's own grid, not a lookup by IDC: records that share an IDC are all written,
            // and a Type-9 record is written whether or not a fingerprint shares its IDC.
            const QByteArray listing = recordFieldsListing(record->field_grid);
            if (!listing.isEmpty())
                writeExportFile(folder, base + QStringLiteral(".txt"), listing);
            if (!facts.has_picture)
                continue;
            const auto* image_record = dynamic_cast<const ImageRecord*>(record);
            if (!image_record || !image_record->image_data)
                continue;
            writeExportFile(folder, base + exportExtension(record_type, compressionCodeOf(*record)),
                            image_record->imageBytes());
        }
    }
}

}  // namespace record_library
