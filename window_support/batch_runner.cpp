#include "window_support/batch_runner.h"

#include "codec/files/folder_entries.h"
#include "record_library/model/native_file_names.h"
#include "record_library/model/whole_file.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <map>
#include <string_view>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace window_support {

namespace {

struct FoundFile {
    QString path;          // absolute
    QString relativePath;  // "/"-separated
    // The name as the extensions are matched against it: a regular expression takes no escaped byte
    // of a name that is not UTF-8, so U+FFFD stands for each.
    QString shownName;
    // Why it is never given to the work (a pipe, socket, device, dangling link or link loop).
    codec::ReadFailure refusal = codec::ReadFailure::None;
};

// What a listed entry is: a file (its refusal None or why it is refused), a folder to enter, or
// neither (a link to a folder, which is not entered: a link back up the tree would never end).
enum class EntryKind { File, Folder, Skipped };

EntryKind kindOf(int listing, const char* name, codec::ReadFailure& refusal, struct stat& status)
{
    if (::fstatat(listing, name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
        refusal = codec::ReadFailure::NotAccessible;
        return EntryKind::File;
    }
    if (S_ISDIR(status.st_mode))
        return EntryKind::Folder;
    if (S_ISLNK(status.st_mode)) {
        if (::fstatat(listing, name, &status, 0) != 0) {
            refusal = errno == ELOOP                       ? codec::ReadFailure::LinkLoop
                      : errno == ENOENT || errno == ENOTDIR ? codec::ReadFailure::DanglingLink
                                                            : codec::ReadFailure::NotAccessible;
            return EntryKind::File;
        }
        if (S_ISDIR(status.st_mode))
            return EntryKind::Skipped;
    }
    refusal = S_ISREG(status.st_mode) ? codec::ReadFailure::None : codec::ReadFailure::NotRegular;
    return EntryKind::File;
}

// Every file under `folder` (and its subfolders when asked), without the output tree. The folder
// is listed by the system's bytes: Qt's listing leaves out the names that are not UTF-8, and each
// such file must be done, or refused with its reason, like any other. What is not a regular file is
// listed too, so that the plan can name it as refused: reading a FIFO that nobody writes to would
// wait for good.
void collectFiles(const QString& folder, const QString& relativeFolder, bool includeSubfolders,
                  const codec::EntryIdentity& outputFolder, std::vector<FoundFile>& found)
{
    DIR* listing = ::opendir(record_library::nativeFileName(folder).constData());
    if (!listing)
        return;
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    QStringList subfolders;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view native(entry->d_name);
        if (native == "." || native == "..")
            continue;
        const QString name = record_library::fileNameFromNative(QByteArrayView(native.data(), native.size()));
        codec::ReadFailure refusal = codec::ReadFailure::None;
        struct stat status {};
        switch (kindOf(::dirfd(listing), entry->d_name, refusal, status)) {
        case EntryKind::File:
            found.push_back({prefix + name, relativeFolder + name, record_library::shownFileName(name), refusal});
            break;
        case EntryKind::Folder:
            // Only the output folder itself: when the input lies inside the output folder, every
            // subfolder does too.
            if (includeSubfolders && codec::EntryIdentity{status.st_dev, status.st_ino} != outputFolder)
                subfolders.append(name);
            break;
        case EntryKind::Skipped:
            break;
        }
    }
    ::closedir(listing);
    for (const QString& subfolder : subfolders)
        collectFiles(prefix + subfolder, relativeFolder + subfolder + QLatin1Char('/'), includeSubfolders, outputFolder,
                     found);
}

QRegularExpression extensionPattern(const QString& extension)
{
    if (extension == QLatin1String("*"))
        return QRegularExpression(QStringLiteral("^.*$"), QRegularExpression::DotMatchesEverythingOption);
    return QRegularExpression(
        QRegularExpression::wildcardToRegularExpression(QStringLiteral("*.") + extension,
                                                        QRegularExpression::UnanchoredWildcardConversion),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
}

bool matchesWhole(const QRegularExpression& pattern, const QString& name)
{
    const QRegularExpressionMatch match = pattern.match(name);
    return match.hasMatch() && match.capturedStart() == 0 && match.capturedLength() == name.size();
}

// The output path of a relative input path, or an empty text when the name would leave the
// output folder (or name the folder itself).
QString outputPathOf(const QString& outputFolder, const QString& name)
{
    if (name.isEmpty() || QDir::isAbsolutePath(name) || name == QLatin1String("..")
        || name.startsWith(QLatin1String("../")) || name.startsWith(QLatin1String("..\\")))
        return {};
    const QString path = QDir::cleanPath(outputFolder + QLatin1Char('/') + name);
    if (path == outputFolder || !isSameOrInside(path, outputFolder))
        return {};
    return path;
}

}  // namespace

int BatchPlan::itemCount() const
{
    int count = 0;
    for (const BatchGroup& group : groups)
        count += static_cast<int>(group.items.size());
    return count;
}

QStringList regularFilesInFolder(const QString& folder)
{
    std::vector<FoundFile> found;
    collectFiles(folder, QString(), false, codec::EntryIdentity{}, found);
    QStringList files;
    for (const FoundFile& file : found)
        if (file.refusal == codec::ReadFailure::None)
            files.append(file.path);
    return files;
}

bool isSameOrInside(const QString& path, const QString& folder)
{
    if (path == folder)
        return true;
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    return path.startsWith(prefix);
}

QStringList cleanExtensionItems(const QStringList& items, QString& badItem)
{
    QStringList clean;
    badItem.clear();
    for (const QString& item : items) {
        const QString trimmed = item.trimmed();
        if (trimmed.isEmpty())
            continue;
        if (badItem.isEmpty() && (trimmed.contains(QLatin1Char('/')) || trimmed.contains(QLatin1Char('\\'))))
            badItem = trimmed;
        clean.append(trimmed);
    }
    return clean;
}

BatchPlanResult planBatch(const BatchPlanRequest& request)
{
    BatchPlanResult result;
    const QFileInfo input(request.inputFolder);
    const QFileInfo output(request.outputFolder);
    if (request.inputFolder.isEmpty() || !input.isDir()) {
        result.error = BatchPlanError::InputFolderMissing;
        result.detail = request.inputFolder;
        return result;
    }
    if (request.outputFolder.isEmpty() || !output.isDir()) {
        result.error = BatchPlanError::OutputFolderMissing;
        result.detail = request.outputFolder;
        return result;
    }
    BatchPlan& plan = result.plan;
    plan.inputFolder = input.canonicalFilePath();
    plan.outputFolder = output.canonicalFilePath();
    const codec::Descriptor inputDescriptor(
        ::open(record_library::nativeFileName(plan.inputFolder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    auto outputDescriptor = std::make_shared<codec::Descriptor>(
        ::open(record_library::nativeFileName(plan.outputFolder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    codec::EntryIdentity inputIdentity;
    codec::EntryIdentity outputIdentity;
    if (!inputDescriptor.isOpen() || !codec::entry_identity(inputDescriptor.get(), inputIdentity)) {
        result.error = BatchPlanError::InputFolderMissing;
        result.detail = request.inputFolder;
        return result;
    }
    if (!outputDescriptor->isOpen() || !codec::entry_identity(outputDescriptor->get(), outputIdentity)) {
        result.error = BatchPlanError::OutputFolderMissing;
        result.detail = request.outputFolder;
        return result;
    }
    plan.outputFolderDescriptor = std::move(outputDescriptor);
    if (inputIdentity == outputIdentity) {
        result.error = BatchPlanError::OutputIsInput;
        result.detail = plan.outputFolder;
        return result;
    }
    QString badItem;
    const QStringList extensions = cleanExtensionItems(request.extensions, badItem);
    if (!badItem.isEmpty()) {
        result.error = BatchPlanError::ExtensionHoldsSeparator;
        result.detail = badItem;
        return result;
    }

    // The whole tree is listed before anything is written.
    std::vector<FoundFile> found;
    collectFiles(plan.inputFolder, QString(), request.includeSubfolders, outputIdentity, found);
    std::sort(found.begin(), found.end(),
              [](const FoundFile& a, const FoundFile& b) { return a.relativePath < b.relativePath; });

    const qsizetype outputPrefix = plan.outputFolder.size() + (plan.outputFolder.endsWith(QLatin1Char('/')) ? 0 : 1);
    std::vector<bool> taken(found.size(), false);
    std::map<QString, QStringList> inputsByOutput;
    for (const QString& extension : extensions) {
        BatchGroup group;
        group.extension = extension;
        const QRegularExpression pattern = extensionPattern(extension);
        for (std::size_t index = 0; index < found.size(); ++index) {
            if (taken[index] || !matchesWhole(pattern, found[index].shownName))
                continue;
            taken[index] = true;
            const FoundFile& file = found[index];
            if (file.refusal != codec::ReadFailure::None) {
                plan.refused.push_back({file.path, {record_library::unableToReadText(
                                                       record_library::unreadableFileReason(file.refusal), file.path)}});
                continue;
            }
            const QString name = request.outputName ? request.outputName(file.relativePath) : file.relativePath;
            const QString outputPath = outputPathOf(plan.outputFolder, name);
            if (outputPath.isEmpty()) {
                plan.refused.push_back(
                    {file.path, {QStringLiteral("Error: the output path \"%1\" leaves the output directory.").arg(name)}});
                continue;
            }
            inputsByOutput[outputPath].append(file.path);
            group.items.push_back({file.path, file.relativePath, outputPath,
                                   outputPath.mid(outputPrefix), plan.outputFolderDescriptor});
        }
        plan.groups.push_back(std::move(group));
    }
    for (auto& [outputPath, inputs] : inputsByOutput)
        if (inputs.size() > 1)
            plan.collisions.push_back({outputPath, inputs});
    return result;
}

BatchRunner::BatchRunner(QObject* parent) : QObject(parent)
{
    timer_.setSingleShot(true);
    timer_.setInterval(0);
    connect(&timer_, &QTimer::timeout, this, &BatchRunner::step);
}

BatchRunner::~BatchRunner() = default;

bool BatchRunner::start(BatchPlan plan, Work work)
{
    if (running_)
        return false;
    plan_ = std::move(plan);
    work_ = std::move(work);
    summary_ = BatchSummary{};
    summary_.total = plan_.itemCount() + static_cast<int>(plan_.refused.size());
    summary_.refused = static_cast<int>(plan_.refused.size());
    summary_.failures = plan_.refused;
    groupIndex_ = 0;
    itemIndex_ = 0;
    stopRequested_ = false;
    running_ = true;
    timer_.start();
    return true;
}

void BatchRunner::requestStop()
{
    if (running_)
        stopRequested_ = true;
}

void BatchRunner::stopNow()
{
    if (!running_)
        return;
    stopRequested_ = true;
    if (!inStep_)
        finish();
}

void BatchRunner::step()
{
    if (!running_ || inStep_)
        return;
    while (groupIndex_ < plan_.groups.size() && itemIndex_ >= plan_.groups[groupIndex_].items.size()) {
        ++groupIndex_;
        itemIndex_ = 0;
    }
    if (stopRequested_ || groupIndex_ >= plan_.groups.size()) {
        finish();
        return;
    }
    const BatchGroup& group = plan_.groups[groupIndex_];
    const BatchItem& item = group.items[itemIndex_];

    // The work may run a modal box; the timer is not armed meanwhile, so no second item starts.
    inStep_ = true;
    QStringList messages = work_(item);
    inStep_ = false;

    ++summary_.processed;
    if (messages.isEmpty())
        ++summary_.succeeded;
    else
        summary_.failures.push_back({item.inputPath, std::move(messages)});

    BatchProgress done;
    done.groupIndex = static_cast<int>(groupIndex_);
    done.extension = group.extension;
    done.indexInGroup = static_cast<int>(itemIndex_);
    done.groupSize = static_cast<int>(group.items.size());
    done.percent = static_cast<int>((static_cast<qint64>(itemIndex_) + 1) * 100 / done.groupSize);
    done.done = summary_.processed;
    done.total = plan_.itemCount();
    ++itemIndex_;

    emit progress(done);
    if (!running_)
        return;
    if (stopRequested_ || done.done == done.total)
        finish();
    else
        timer_.start();
}

void BatchRunner::finish()
{
    timer_.stop();
    running_ = false;
    work_ = nullptr;
    BatchSummary summary = std::move(summary_);
    summary_ = BatchSummary{};
    summary.stopped = summary.processed < plan_.itemCount();
    plan_ = BatchPlan{};
    // Last: a handler may start the next run or delete the runner.
    emit finished(summary);
}

}  // namespace window_support
