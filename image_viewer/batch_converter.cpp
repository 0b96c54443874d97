#include "image_viewer/batch_converter.h"

#include "image_viewer/image_formats.h"
#include "image_viewer/image_loading.h"
#include "image_viewer/image_saving.h"
#include "image_viewer/type8_converter.h"
#include "record_library/images/folder_export.h"
#include "record_library/images/raw_side_file.h"

#include "codec/files/folder_entries.h"
#include "record_library/model/native_file_names.h"
#include "record_library/model/whole_file.h"

#include <QDir>
#include <QFileInfo>

#include <map>
#include <set>
#include <span>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>

namespace image_viewer {

namespace {

// A long list of files would make a message taller than the screen.
constexpr int kListedFilesMax = 30;

// A path as the page lists it: its own separators, a byte of a non-UTF-8 name as "\xHH", so that
// the files of one summary never look alike.
QString shownPath(const QString& path) { return QDir::toNativeSeparators(record_library::distinctFileName(path)); }

// The files of a plan's inputs, by identity (device and inode), not by path text: the output folder
// may be a second name of a folder of the input tree (a bind mount, a link) that no path text sees
// through. An input that is a link counts as the link and as the file it names, which is what is read.
// A Type-8 input's side file is read with it, and counts as an input too.
class InputFiles {
public:
    explicit InputFiles(const window_support::BatchPlan& plan) : outputFolder_(plan.outputFolderDescriptor)
    {
        for (const auto& group : plan.groups)
            for (const auto& item : group.items) {
                add(item.inputPath);
                if (isType8DataName(item.inputPath))
                    add(record_library::sideFileName(item.inputPath));
            }
    }

    // The first file the item's save would write that is an input, found as the write will find it
    // (beneath the output folder, links not followed); empty when none is.
    QString replacedBy(const window_support::BatchItem& item, int code) const
    {
        if (!outputFolder_)
            return {};
        const qsizetype slash = item.outputRelativePath.lastIndexOf(QLatin1Char('/'));
        const QString relativeFolder = slash < 0 ? QString() : item.outputRelativePath.left(slash);
        // A folder not there yet holds no input; one that cannot be entered is refused by the write.
        const codec::FolderOpen folder = codec::open_folder_beneath(
            outputFolder_->get(), record_library::nativeFileName(relativeFolder).toStdString(), false);
        if (!folder.folder.isOpen())
            return {};
        for (const QString& written : planSave(item.outputPath, code, LinkAtName::Replaced).writtenFiles()) {
            codec::EntryIdentity identity;
            if (codec::entry_identity_at(folder.folder.get(),
                                         record_library::nativeFileName(QFileInfo(written).fileName()).constData(), identity) &&
                identities_.count({identity.device, identity.inode}) != 0)
                return written;
        }
        return {};
    }

private:
    void add(const QString& path)
    {
        const QByteArray native = record_library::nativeFileName(path);
        for (const bool followLink : {false, true})
            if (codec::EntryIdentity identity; codec::entry_identity_at(AT_FDCWD, native.constData(), identity, followLink))
                identities_.insert({identity.device, identity.inode});
    }

    std::shared_ptr<const codec::Descriptor> outputFolder_;
    std::set<std::pair<dev_t, ino_t>> identities_;
};

QString listTail(int shown, int total)
{
    return total > shown ? QStringLiteral("\r\n... and %1 more").arg(total - shown) : QString();
}

}  // namespace

QStringList converterInputItems()
{
    QStringList items{QStringLiteral("All")};
    items.append(inputFormatLines());
    return items;
}

QStringList converterOutputItems()
{
    // The save dialog's filters without their " (*.ext)".
    QStringList items;
    for (const QString& filter : saveDialogFilters())
        items.append(filter.left(filter.lastIndexOf(QStringLiteral(" (*."))));
    return items;
}

QList<bool> ticksAfterAllClicked(QList<bool> ticks)
{
    ticks.resize(kConverterFormatItems);
    for (int item = 1; item < kConverterType8Item; ++item)
        ticks[item] = ticks[0];
    ticks[kConverterType8Item] = false;
    return ticks;
}

QStringList converterMasks(const QList<bool>& ticks)
{
    QStringList masks;
    const QStringList& extensions = InputExtensionList();
    for (int item = 1; item < kConverterFormatItems && item < ticks.size(); ++item)
        if (ticks[item] && item - 1 < extensions.size())
            masks.append(extensions[item - 1].split(QLatin1Char(';'), Qt::SkipEmptyParts));
    return masks;
}

QString converterOutputName(const QString& relativeInputPath, int code)
{
    if (code < 1 || code > kSaveFormatCount)
        return {};
    return changeFileExtension(relativeInputPath, OutputExtensionList()[code - 1]);
}

OutputFolderState outputFolderState(const QString& path)
{
    const QByteArray native = record_library::nativeFileName(path);
    struct stat status {};
    if (::stat(native.constData(), &status) == 0)
        return S_ISDIR(status.st_mode) ? OutputFolderState::Folder : OutputFolderState::NotFolder;
    // A link to nothing (or a loop) stands at the name as well: no folder can be made there.
    return ::lstat(native.constData(), &status) == 0 ? OutputFolderState::NotFolder : OutputFolderState::Missing;
}

QString outputNotFolderText(const QString& path)
{
    return QStringLiteral("Error: output directory\r\n%1\r\nis not a folder; nothing is written.").arg(shownPath(path));
}

QString makeOutputFolder(const QString& path)
{
    QString reason;
    if (record_library::makeFolderPath(path, &reason))
        return {};
    return QStringLiteral("Error: failed to create\r\n%1\r\ndirectory.\r\n%2").arg(shownPath(path), reason);
}

window_support::BatchPlanResult planConversion(const QString& inputFolder, const QString& outputFolder,
                                               bool includeSubdirectories, const QStringList& masks, int code)
{
    window_support::BatchPlanRequest request;
    request.inputFolder = inputFolder;
    request.outputFolder = outputFolder;
    request.includeSubfolders = includeSubdirectories;
    request.extensions = masks;
    request.outputName = [code](const QString& relative) { return converterOutputName(relative, code); };
    window_support::BatchPlanResult result = window_support::planBatch(request);
    window_support::BatchPlan& plan = result.plan;
    if (result.error != window_support::BatchPlanError::None)
        return result;

    // An output must not replace a file of the run: of the inputs that share an output only the
    // first in path order is converted, and no file an output writes may be an input itself.
    std::map<QString, QString> firstInputOf;
    for (auto& collision : plan.collisions) {
        collision.inputPaths.sort();
        firstInputOf[collision.outputPath] = collision.inputPaths.front();
    }
    const InputFiles inputs(plan);
    for (auto& group : plan.groups) {
        std::vector<window_support::BatchItem> kept;
        for (auto& item : group.items) {
            const auto first = firstInputOf.find(item.outputPath);
            if (first != firstInputOf.end() && first->second != item.inputPath) {
                plan.refused.push_back(
                    {item.inputPath,
                     {QStringLiteral("Error: not converted, its output file\r\n%1\r\nis written from\r\n%2")
                          .arg(shownPath(item.outputPath), shownPath(first->second))}});
            } else if (const QString replaced = inputs.replacedBy(item, code); !replaced.isEmpty()) {
                plan.refused.push_back({item.inputPath,
                                        {QStringLiteral("Error: the output file would replace an input file\r\n%1")
                                             .arg(shownPath(replaced))}});
            } else {
                kept.push_back(std::move(item));
            }
        }
        group.items = std::move(kept);
    }
    return result;
}

QStringList convertImageFile(const window_support::BatchItem& item, const ConversionOptions& options)
{
    const LoadedImage loaded = loadImageFile(item.inputPath);
    if (!loaded.ok()) {
        const LoadFailureMessage message = loadFailureMessage(item.inputPath, loaded);
        return {message.text.isEmpty() ? QStringLiteral("Unable to load file") : message.text};
    }
    if (options.code == kSaveWsq)
        storeWsqOptions(options.wsq);
    // Encoded before the output's folder is made: a picture that cannot be written so (a Type-8
    // size the Type-8 page would not open) leaves no folder behind.
    // The pair is written into the folder by name (a link at the data file's name is replaced), so
    // its side file is named from that name too.
    const EncodedSave encoded =
        encodeImageFile(loaded.picture, item.outputPath, options.code, options.invertType8, LinkAtName::Replaced);
    if (encoded.files.empty())
        return {encoded.refusal.isEmpty() ? QStringLiteral("Error: cannot write %1").arg(shownPath(item.outputPath))
                                          : encoded.refusal};
    // The output's folder is made beneath the run's output folder without following links, and
    // the files are written into it by its descriptor: what the output tree holds already cannot
    // send them elsewhere.
    const qsizetype slash = item.outputRelativePath.lastIndexOf(QLatin1Char('/'));
    const QString relativeFolder = slash < 0 ? QString() : item.outputRelativePath.left(slash);
    const QString folderPath = QFileInfo(item.outputPath).absolutePath();
    if (!item.outputFolder)
        return {QStringLiteral("Error: failed to create\r\n%1\r\ndirectory.").arg(shownPath(folderPath))};
    const record_library::OutputFolder folder =
        record_library::openOutputFolder(item.outputFolder->get(), relativeFolder, folderPath);
    if (!folder.isOpen())
        return {folder.message};
    // A Type-8 data file and its side file as one: neither replaces its old file unless both can.
    std::vector<record_library::FileBytes> files;
    for (const EncodedFile& file : encoded.files)
        files.push_back({file.name, file.bytes});
    const record_library::FilesWriteResult written = record_library::writeWholeFilesIn(folder.folder.get(), files);
    if (!written.written)
        return {QStringLiteral("Error: cannot write %1: %2").arg(shownPath(written.failedPath), written.reason)};
    return {};
}

QString conversionProgressText(const window_support::BatchProgress& progress)
{
    return QStringLiteral("Conversion progress: %1 % of \"%2\" extension files").arg(progress.percent).arg(progress.extension);
}

QString conversionCompletedText(const window_support::BatchSummary& summary)
{
    return QStringLiteral("Conversion completed.\r\nNumber of converted files: %1, failed: %2")
        .arg(summary.succeeded)
        .arg(summary.failures.size());
}

QString conversionFailuresText(const window_support::BatchSummary& summary)
{
    if (summary.failures.empty())
        return {};
    QString text = QStringLiteral("These files were not converted:");
    int shown = 0;
    for (const auto& failure : summary.failures) {
        if (shown == kListedFilesMax)
            break;
        QString reason = failure.messages.join(QLatin1Char(' '));
        reason.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
        text += QStringLiteral("\r\n") + shownPath(failure.inputPath) + QStringLiteral(": ") + reason;
        ++shown;
    }
    return text + listTail(shown, static_cast<int>(summary.failures.size()));
}

QString conversionCollisionsText(const std::vector<window_support::BatchCollision>& collisions)
{
    if (collisions.empty())
        return {};
    QString text = QStringLiteral(
        "Warning: these input files would be written to one output file; only the first of each is converted:");
    int shown = 0;
    for (const auto& collision : collisions) {
        if (shown == kListedFilesMax)
            break;
        QStringList inputs;
        for (const QString& input : collision.inputPaths)
            inputs.append(shownPath(input));
        text += QStringLiteral("\r\n") + inputs.join(QStringLiteral(", ")) + QStringLiteral(" -> ") +
                shownPath(collision.outputPath);
        ++shown;
    }
    return text + listTail(shown, static_cast<int>(collisions.size()));
}

}  // namespace image_viewer
