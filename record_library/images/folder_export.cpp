#include "record_library/images/folder_export.h"

#include "codec/files/atomic_write.h"
#include "codec/files/descriptor.h"
#include "codec/files/temporary_names.h"
#include "codec/files/folder_entries.h"
#include "record_library/model/compression_codes.h"
#include "record_library/model/library_state.h"
#include "record_library/model/native_file_names.h"
#include "record_library/model/new_transaction.h"
#include "record_library/model/parser.h"
#include "record_library/model/queries.h"
#include "record_library/model/whole_file.h"

#include <QByteArrayView>
#include <QDir>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <span>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace record_library {

namespace {

using Pieces = std::span<const std::span<const std::uint8_t>>;

std::span<const std::uint8_t> bytesOf(QByteArrayView text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), static_cast<std::size_t>(text.size())};
}

// The export's folder, made and opened once. Each file is written in the open folder, without
// walking the folder's path again: as a file without a name (under a temporary name where the file
// system has none), named when whole, without waiting on the disk. What stands in the folder under
// an export name already (an export into a folder used before) is replaced by a rename inside the
// folder: a link there is replaced itself, never followed out of the folder; a folder, pipe, socket
// or device there is left as it is and named in a message.
class ExportFolder {
public:
    // The folder the user chose, made with its parents where missing.
    explicit ExportFolder(const QString& path) : path_(path)
    {
        // By the system's bytes: a folder named after an input file keeps its name's bytes.
        const QByteArray native = nativeFileName(path);
        // One mkdir where the parent is there; the whole path for the rest, which is true also
        // when the folder is there already.
        const bool fresh = !native.isEmpty() && ::mkdir(native.constData(), 0777) == 0;
        if (fresh || makeFolderPath(path))
            folder_ = codec::Descriptor(::open(native.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!folder_.isOpen())
            refusal_ = QStringLiteral("Error: cannot create \r\n") + shownFileName(path) + QStringLiteral("\r\n") +
                       QStringLiteral(" directory.");
        sweep(fresh);
    }
    // A folder of an output tree (a batch makes one per file, in the folder made for the file
    // before it): made or entered beneath the tree's folder without following links.
    ExportFolder(int root, const QString& relative, const QString& path) : path_(path)
    {
        OutputFolder opened = openOutputFolder(root, relative, path);
        folder_ = std::move(opened.folder);
        refusal_ = std::move(opened.message);
        sweep(opened.made);
    }
    ExportFolder(const ExportFolder&) = delete;
    ExportFolder& operator=(const ExportFolder&) = delete;

    // Empty when the folder is open.
    const QString& refusal() const { return refusal_; }

    // A failure is reported and the export goes on.
    void write(const QString& name, Pieces pieces) const
    {
        const codec::AtomicWriteResult result =
            codec::write_new_file_in(folder_.get(), nativeFileName(name).constData(), pieces);
        if (!result.written)
            report(name, result.created, writeFailureReason(result));
    }

    void write(const QString& name, QByteArrayView bytes) const
    {
        const std::span<const std::uint8_t> whole[] = {bytesOf(bytes)};
        write(name, Pieces(whole));
    }

private:
    void report(const QString& name, bool created, const QString& reason) const
    {
        const QString details = created ? QStringLiteral("EWriteError: Unable to write file \"")
                                        : QStringLiteral("EFCreateError: Unable to create file \"");
        showLibraryError(QStringLiteral("String could not be written. Details: ") + details +
                         shownFileName(QDir(path_).filePath(name)) + QStringLiteral("\": ") + reason);
    }

    // A folder used before may hold what an export killed part-way left under temporary names.
    void sweep(bool fresh) const
    {
        if (!fresh && folder_.isOpen())
            codec::remove_stale_temporaries(folder_.get(), [](std::string_view base) { return base.starts_with("type"); });
    }

    QString path_;
    QString refusal_;
    codec::Descriptor folder_;
};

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
    const RecordTypeFacts* facts = recordTypeFacts(record_type);
    // Every spelling counts here, whatever the type's own readers take; binary data, and data
    // under an unknown code, are written as raw data is.
    const CompressionCode* grey =
        facts && facts->bitonal ? nullptr : greyCompressionCode(codeText(code), CodeSpelling::number_or_name, true);
    const std::string_view extension = (grey ? *grey : *greyCompressionCode(0)).export_extension;
    return QString::fromLatin1(extension.data(), static_cast<qsizetype>(extension.size()));
}

std::optional<QString> cutOffRecordMessage(const Record& record, const QString& left_out)
{
    const std::int64_t held = library().buffer_length - record.record_start;
    if (held >= record.len)
        return std::nullopt;
    return QStringLiteral("Error: Type-%1 record, IDC = %2, is cut off by the end of the NIST file "
                          "(%3 of its %4 bytes are there); not exported%5.")
        .arg(record.record_type)
        .arg(QString::fromLatin1(record.idc))
        .arg(std::max<std::int64_t>(held, 0))
        .arg(record.len)
        .arg(left_out.isEmpty() ? QString() : QStringLiteral(": ") + left_out);
}

OutputFolder openOutputFolder(int root, const QString& relative_folder, const QString& folder_path)
{
    OutputFolder result;
    codec::FolderOpen opened = codec::open_folder_beneath(root, nativeFileName(relative_folder).toStdString(), true);
    if (opened.refusal == codec::FolderRefusal::None) {
        result.folder = std::move(opened.folder);
        result.made = opened.made;
        return result;
    }
    // The path as far as the refused level: the entry the user has to look at.
    const QStringList levels = relative_folder.split(QLatin1Char('/'));
    const qsizetype refused = std::min<qsizetype>(static_cast<qsizetype>(opened.levels) + 1, levels.size());
    const QString entered = QStringList(levels.mid(0, refused)).join(QLatin1Char('/'));
    const QString shown = folder_path.left(folder_path.size() - (relative_folder.size() - entered.size()));
    switch (opened.refusal) {
    case codec::FolderRefusal::Link:
        result.message = QStringLiteral("Error: the output folder\r\n%1\r\nis a symbolic link; nothing is written through it.")
                             .arg(shownFileName(shown));
        break;
    case codec::FolderRefusal::NotFolder:
        result.message =
            QStringLiteral("Error: the output folder\r\n%1\r\nis not a folder; nothing is written into it.").arg(shownFileName(shown));
        break;
    default:
        result.message = QStringLiteral("Error: cannot create \r\n") + shownFileName(folder_path) + QStringLiteral("\r\n") +
                         QStringLiteral(" directory.");
        if (opened.error != 0)
            result.message += QStringLiteral("\r\n") + QString::fromLocal8Bit(std::strerror(opened.error));
        break;
    }
    return result;
}

namespace {

void exportInto(const ExportFolder& folder)
{
    if (!folder.refusal().isEmpty()) {
        showLibraryError(folder.refusal());
        return;
    }
    auto& lib = library();

    if (lib.export_record_type[1] && isRecordTypePresent(1)) {
        if (const auto listing = getRecordFieldsText(1, 0); listing && !listing->isEmpty())
            folder.write(QStringLiteral("type1.txt"), *listing);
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
            const auto* image_record = facts.has_picture ? dynamic_cast<const ImageRecord*>(record) : nullptr;
            const bool has_image = image_record && image_record->image_data;
            const QString image_name = has_image ? base + exportExtension(record_type, compressionCodeOf(*record)) : QString();
            if (const auto cut = cutOffRecordMessage(*record, has_image ? base + QStringLiteral(".txt, ") + image_name
                                                                         : base + QStringLiteral(".txt"))) {
                showLibraryError(*cut);
                continue;
            }
            // The record's own grid, not a lookup by IDC: records that share an IDC are all written,
            // and a Type-9 record is written whether or not a fingerprint shares its IDC. The
            // listing's empty rows (most of a Type-2 grid's 16383) go out from the shared text.
            const FieldGrid::ListingParts listing = record->field_grid.fieldsListingParts();
            if (!listing.head.isEmpty() || !listing.tail.isEmpty()) {
                const std::span<const std::uint8_t> pieces[] = {bytesOf(listing.head), bytesOf(listing.tail)};
                folder.write(base + QStringLiteral(".txt"), Pieces(pieces));
            }
            if (!has_image)
                continue;
            const std::span<const std::uint8_t> image[] = {image_record->imageBytes()};
            folder.write(image_name, Pieces(image));
        }
    }
}

}  // namespace

void exportAllRecordsToFolder(const QString& folder_path) { exportInto(ExportFolder(folder_path)); }

void exportAllRecordsToFolder(int root, const QString& relative_folder, const QString& folder_path)
{
    exportInto(ExportFolder(root, relative_folder, folder_path));
}

}  // namespace record_library
