/*
 * Builds the File menu's dialog filter lists and the naming rules that work on those choices:
 * cutting a name to its last component, swapping or adding an extension, picking the saved name
 * from a filter index, and turning a command-line name into an absolute one. The absolute form
 * starts from the working folder, preferring $PWD when it is the same node as ".", then walks the
 * components with stat and lstat. It drops empty and "." parts, and it resolves ".." only inside
 * real, non-link folders. From the first component that is not a folder, it copies the rest
 * unchanged.
 */
#include "main_window/file_names.h"

#include "record_library/model/native_file_names.h"

#include <QDir>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <system_error>

namespace main_window {

QStringList openFileFilters()
{
    return {QStringLiteral("ANSI/NIST-ITL 1-200x files (*.an2 *.eft *.nist)"),
            QStringLiteral("ANSI/NIST-ITL 1-200x files (*.nist)"),
            QStringLiteral("ANSI/NIST-ITL 1-200x files (*.eft)"),
            QStringLiteral("ANSI/NIST-ITL 1-200x files (*.an2)"),
            QStringLiteral("All files (*)")};
}

QStringList saveAsFileFilters()
{
    return {QStringLiteral("ANSI/NIST-ITL 1-2000 files (*.nist)"), QStringLiteral("AN2 files (*.an2)"),
            QStringLiteral("All files (*)")};
}

QStringList closePromptFileFilters()
{
    return {QStringLiteral("NIST files (*.nist)"), QStringLiteral("AN2 files (*.an2)"),
            QStringLiteral("All files (*)")};
}

QString fileNameWithoutFolder(const QString& fileName)
{
    const QString native = QDir::fromNativeSeparators(fileName);
    // lastIndexOf gives -1 when there is no slash, so the +1 yields 0 and the whole name is kept;
    // "a/b.nist" gives "b.nist".
    return native.mid(native.lastIndexOf(QLatin1Char('/')) + 1);
}

QString withExtension(const QString& fileName, const QString& extension)
{
    // Only a dot in the last path component starts an extension.
    const QString baseName = fileNameWithoutFolder(fileName);
    const auto dot = baseName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return fileName + extension;
    // The cut is measured from the base name, so a dot in a folder is ignored: "/t/x.y/scan.old"
    // has base "scan.old" with its dot at 4, so 8 - 4 = 4 characters go and ".nist" gives
    // "/t/x.y/scan.nist", while "/t/x.y/scan" has no dot and just gets the extension appended.
    return fileName.left(fileName.size() - (baseName.size() - dot)) + extension;
}

namespace {

// A name the user typed with a transaction extension of the dialogs (any case) is kept as typed.
bool hasTransactionExtension(const QString& fileName)
{
    const QString baseName = fileNameWithoutFolder(fileName);
    // Only the base name is tested, case-insensitively, so "scan.EFT" counts as well.
    for (const char* extension : {".nist", ".eft", ".an2"})
        if (baseName.endsWith(QLatin1String(extension), Qt::CaseInsensitive))
            return true;
    return false;
}

bool isFolder(const QString& path)
{
    struct stat facts {};
    // stat follows links, so a link to a folder counts as a folder; a missing name fails stat and
    // counts as no folder.
    return ::stat(record_library::nativeFileName(path).constData(), &facts) == 0 && S_ISDIR(facts.st_mode);
}

bool isLink(const QString& path)
{
    struct stat facts {};
    // lstat reports the link itself, not its target.
    return ::lstat(record_library::nativeFileName(path).constData(), &facts) == 0 && S_ISLNK(facts.st_mode);
}

bool sameNode(const char* a, const char* b)
{
    struct stat first {};
    struct stat second {};
    // Equal device and inode mean one file reached by two names, which is how a stale $PWD left
    // over from before a change of folder is told apart.
    return ::stat(a, &first) == 0 && ::stat(b, &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

// The working folder as the user's shell names it ($PWD, links and all) while that is still this
// folder, else as the system gives it.
std::optional<QString> workingFolder()
{
    const char* shells = std::getenv("PWD");
    if (shells && shells[0] == '/' && sameNode(shells, "."))
        return record_library::fileNameFromNative(QByteArrayView(shells));
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::current_path(error);
    // The error_code overload reports failure instead of throwing; nullopt makes absoluteFileName
    // return the name unchanged.
    if (error || !folder.is_absolute())
        return std::nullopt;
    return record_library::fileNameFromNative(QByteArrayView(folder.native()));
}

}  // namespace

QString absoluteFileName(const QString& fileName)
{
    if (fileName.isEmpty())
        return fileName;
    QString path = fileName;
    if (!fileName.startsWith(QLatin1Char('/'))) {
        const std::optional<QString> folder = workingFolder();
        if (!folder)
            return fileName;
        path = *folder + QLatin1Char('/') + fileName;
    }
    // The path always begins with '/', so parts[0] is empty and the walk starts at index 1.
    const QStringList parts = path.split(QLatin1Char('/'));
    QString cleaned;  // "" stands for the root
    for (qsizetype index = 1; index < parts.size(); ++index) {
        const QString folder = cleaned.isEmpty() ? QStringLiteral("/") : cleaned;
        // The prefix built so far is tested before each part, so "/tmp/f.txt/../x" stops at the
        // file and keeps "../x" as given.
        if (!isFolder(folder)) {
            // Nothing below a file or a missing name is found: the rest stays as it was given.
            cleaned += QLatin1Char('/') + parts.mid(index).join(QLatin1Char('/'));
            break;
        }
        const QString& part = parts[index];
        // Empty parts come from doubled or trailing slashes, so "/a//b/" becomes "/a/b".
        if (part.isEmpty() || part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            if (cleaned.isEmpty())
                continue;  // the root's ".." is the root
            // With "lnk" a link, "/h/lnk/../x" stays "/h/lnk/../x"; with a plain folder it becomes
            // "/h/x". A ".." that was kept cannot be cancelled by a later one.
            if (!cleaned.endsWith(QLatin1String("/..")) && !isLink(cleaned)) {
                cleaned.truncate(cleaned.lastIndexOf(QLatin1Char('/')));
                continue;
            }
        }
        cleaned += QLatin1Char('/') + part;
    }
    // A path whose parts all cancel, such as "/a/..", leaves cleaned empty and yields the root.
    return cleaned.isEmpty() ? QStringLiteral("/") : cleaned;
}

QString nameSavedUnder(const QString& chosenName, int filterIndex)
{
    // A typed transaction extension wins over the filter, so "scan.eft" saved with filter 1 stays
    // "scan.eft".
    if (hasTransactionExtension(chosenName))
        return chosenName;
    // Filter indexes are 1-based: 1 turns "scan.txt" into "scan.nist", 2 into "scan.an2", and "All
    // files" (3) or any other index leaves the name alone.
    if (filterIndex == 1)
        return withExtension(chosenName, QStringLiteral(".nist"));
    if (filterIndex == 2)
        return withExtension(chosenName, QStringLiteral(".an2"));
    return chosenName;
}

}  // namespace main_window
