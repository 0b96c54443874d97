/*
 * Names a picture handed over from a record: the caption and the proposed save name are both built
 * from the record's type, IDC and transaction file name. When the record has no transaction file,
 * the untitled transaction name is used instead. newSaveName asks the save plan which files a save
 * would write, so that the name it proposes collides with none of them.
 */
#include "image_viewer/handed_over_names.h"

#include "image_viewer/image_formats.h"
#include "image_viewer/image_saving.h"

#include "record_library/model/native_file_names.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace image_viewer {

namespace {

QString transactionName(const HandedOverRecord& record)
{
    return record.transactionFile.isEmpty() ? main_window::kUntitledTransactionName
                                            : QFileInfo(record.transactionFile).fileName();
}

// True as soon as one of the files is taken in the file system, so a save that writes several
// files is renamed if any one of them exists.
bool anyTaken(const QStringList& files)
{
    return std::any_of(files.begin(), files.end(),
                       [](const QString& file) { return record_library::fileNameTaken(file); });
}

}  // namespace

HandedOverRecord handedOverRecord(const main_window::ViewerHandOver& handOver)
{
    return {handOver.recordType, handOver.idc, handOver.transactionFile};
}

QString handedOverCaption(const HandedOverRecord& record)
{
    return QStringLiteral("Type-%1 record, IDC = %2, of %3")
        .arg(record.recordType)
        .arg(record.idc)
        .arg(record_library::shownFileName(transactionName(record)));
}

QString newSaveName(const HandedOverRecord& record, const QString& folder, int code)
{
    // A code outside 1 to 14 takes the nearest format rather than indexing past the list: 0 gives
    // ".wsq" and 20 gives the second ".bin".
    const int index = std::clamp(code, 1, kSaveFormatCount) - 1;
    const QString base = QFileInfo(transactionName(record)).completeBaseName() +
                         QStringLiteral("_type%1_%2").arg(record.recordType).arg(record.idc);
    const QString stem = folder.isEmpty() ? base : QDir(folder).filePath(base);
    const QString extension = OutputExtensionList()[index];
    QString name = stem + extension;
    // Every file the save would write is checked, not only the name itself. The bare name is tried
    // first, then "_2", "_3", and so on. For example, if "a_type14_3.wsq" is taken, the result is
    // "a_type14_3_2.wsq".
    for (int k = 2; anyTaken(planSave(name, code).writtenFiles()); ++k)
        name = stem + QStringLiteral("_%1").arg(k) + extension;
    return name;
}

}  // namespace image_viewer
