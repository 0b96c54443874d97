#include "record_library/model/settings_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <deque>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace record_library {

namespace {

using codec::Descriptor;

// As many links on one way as the system itself follows.
constexpr int kMaxLinks = 40;
constexpr char kLockName[] = ".settings-lock";

// One name still to walk; `saidByLink` names come from what a link says and are never made.
struct Name {
    QByteArray text;
    bool saidByLink = false;
};

// The names of `path` put before those still to walk, "." and empty ones left out.
void putFirst(std::deque<Name>& names, const QByteArray& path, bool saidByLink)
{
    const QList<QByteArray> parts = path.split('/');
    for (auto part = parts.rbegin(); part != parts.rend(); ++part)
        if (!part->isEmpty() && *part != ".")
            names.push_front({*part, saidByLink});
}

struct Walked {
    Descriptor entry;  // what the path names, opened with the last step's flags; not open on failure
    Descriptor holder;  // the folder the last name was opened in, when the walk got that far
    int error = 0;     // why not, as the system says
    QByteArray othersLink;  // the way to a link that is not the user's: the walk stopped there
    bool linked = false;    // a symbolic link was met on the way
};

// Walks `path` one name at a time, from the root when it is absolute, else from the folder open as
// `from`, following a link only where it is the user's own or root's. The last name is opened with
// `lastFlags` (O_NOFOLLOW is added); with `make`, a missing folder of `path` itself is made 0700.
Walked walk(int from, const QByteArray& path, int lastFlags, bool make)
{
    Walked walked;
    std::deque<Name> names;
    putFirst(names, path, false);
    QByteArray way = path.startsWith('/') ? QByteArray() : QByteArray(".");
    Descriptor current(path.startsWith('/') ? ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC)
                                            : ::openat(from, ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    int links = 0;
    while (current.isOpen() && !names.empty()) {
        const Name name = names.front();
        names.pop_front();
        way += '/' + name.text;
        const bool last = names.empty();
        const int flags = (last ? lastFlags : O_PATH) | O_NOFOLLOW | O_CLOEXEC;
        Descriptor next(::openat(current.get(), name.text.constData(), flags));
        if (!next.isOpen() && errno == ENOENT && make && !name.saidByLink &&
            (::mkdirat(current.get(), name.text.constData(), 0700) == 0 || errno == EEXIST))
            next = Descriptor(::openat(current.get(), name.text.constData(), flags));
        // A link refuses to be opened otherwise (as a folder too); looked at as itself.
        if (!next.isOpen() && (errno == ELOOP || errno == ENOTDIR))
            next = Descriptor(::openat(current.get(), name.text.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        struct stat info {};
        if (!next.isOpen() || ::fstat(next.get(), &info) != 0) {
            walked.error = errno;
            return walked;
        }
        if (S_ISLNK(info.st_mode)) {
            walked.linked = true;
            if (!ownedByUser(info.st_uid) && info.st_uid != 0) {
                walked.othersLink = way;
                return walked;
            }
            char target[4096];
            const ssize_t length = ::readlinkat(next.get(), "", target, sizeof target);
            if (length <= 0 || ++links > kMaxLinks) {
                walked.error = length <= 0 ? errno : ELOOP;
                return walked;
            }
            const QByteArray said(target, length);
            // What it says is walked from the folder that holds it, or from the root.
            way.truncate(way.lastIndexOf('/'));
            if (said.startsWith('/')) {
                current = Descriptor(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
                way.clear();
            }
            putFirst(names, said, true);
            if (names.empty())  // a link to "/" or "."
                names.push_front({".", true});
            continue;
        }
        if (last) {
            walked.entry = std::move(next);
            walked.holder = std::move(current);
            return walked;
        }
        if (!S_ISDIR(info.st_mode)) {
            walked.error = ENOTDIR;
            return walked;
        }
        current = std::move(next);
    }
    walked.error = current.isOpen() ? 0 : errno;
    walked.entry = std::move(current);  // a way that ends at the root
    return walked;
}

}  // namespace

bool ownedByUser(uid_t owner) { return owner == ::geteuid(); }

FolderVerdict ownershipVerdict(const struct stat& info, Entry entry, QString& reason)
{
    if (!ownedByUser(info.st_uid)) {
        reason = QStringLiteral("it is not your own");
        return FolderVerdict::NotUsed;
    }
    if (info.st_mode & (entry == Entry::Folder ? S_IWOTH : S_IWGRP | S_IWOTH)) {
        reason = entry == Entry::Folder ? QStringLiteral("others may write it")
                                        : QStringLiteral("others may change it (it must be writable by you alone)");
        // Of a file of the user's own, the group's write is taken as a folder's is (an editor
        // under umask 002 writes 0664); others' is not.
        return (info.st_mode & S_IWOTH) ? FolderVerdict::NotUsed : FolderVerdict::GroupMayWrite;
    }
    if (entry == Entry::Folder && (info.st_mode & S_IWGRP)) {
        reason = QStringLiteral("its folder is not yours alone (it must be your own and writable by you only)");
        return FolderVerdict::GroupMayWrite;
    }
    reason.clear();
    return FolderVerdict::Yours;
}

SettingsFolder openSettingsFolder(const QString& folder, bool make)
{
    SettingsFolder judged;
    const QString clean = QDir::cleanPath(folder);
    judged.path = clean.endsWith(QLatin1Char('/')) ? clean : clean + QLatin1Char('/');
    if (folder.isEmpty() || !QDir::isAbsolutePath(clean)) {
        judged.verdict = FolderVerdict::Unusable;
        return judged;
    }
    Walked walked = walk(AT_FDCWD, QFile::encodeName(clean), O_PATH | O_DIRECTORY, make);
    if (!walked.othersLink.isEmpty()) {
        judged.verdict = FolderVerdict::NotUsed;
        judged.reason = QStringLiteral("it is reached through a symbolic link that is not yours (\"%1\")")
                            .arg(QFile::decodeName(walked.othersLink));
        return judged;
    }
    struct stat info {};
    if (!walked.entry.isOpen() || ::fstat(walked.entry.get(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        judged.verdict = walked.error == ENOENT ? FolderVerdict::Absent : FolderVerdict::Unusable;
        return judged;
    }
    judged.verdict = ownershipVerdict(info, Entry::Folder, judged.reason);
    if (judged.verdict != FolderVerdict::NotUsed)
        judged.descriptor = std::move(walked.entry);
    return judged;
}

QString unusedSettingsFolderNotice(const SettingsFolder& folder)
{
    return QStringLiteral("The settings folder \"%1\" is not used: %2. No setting is read from it and none is "
                          "saved into it; the defaults are used. Make it a folder of your own that only you may "
                          "write, reached through no other user's link, and your settings are used again.")
        .arg(folder.path, folder.reason);
}

SettingsFile judgeSettingsFile(SettingsFolder folder, const QByteArray& name)
{
    SettingsFile judged;
    judged.folder = std::move(folder);
    if (!judged.folder.usable()) {
        judged.verdict = judged.folder.verdict;
        judged.reason = judged.folder.reason;
        return judged;
    }
    if (name.isEmpty() || name.contains('/')) {
        judged.verdict = FolderVerdict::Unusable;
        judged.reason = QStringLiteral("it cannot be opened");
        return judged;
    }
    Walked walked = walk(judged.folder.descriptor.get(), name, O_RDONLY | O_NONBLOCK | O_NOCTTY, false);
    judged.link = walked.linked;
    if (!walked.othersLink.isEmpty()) {
        judged.verdict = FolderVerdict::NotUsed;
        judged.reason = QStringLiteral("it is reached through a symbolic link that is not yours (\"%1\")")
                            .arg(QFile::decodeName(walked.othersLink));
        return judged;
    }
    if (!walked.entry.isOpen() || ::fstat(walked.entry.get(), &judged.info) != 0) {
        judged.verdict = walked.error == ENOENT ? FolderVerdict::Absent : FolderVerdict::Unusable;
        judged.reason = QStringLiteral("it cannot be opened");
        return judged;
    }
    judged.file = std::move(walked.entry);
    if (!S_ISREG(judged.info.st_mode)) {
        judged.verdict = FolderVerdict::Unusable;
        judged.reason = QStringLiteral("it is not a regular file");
        return judged;
    }
    judged.verdict = ownershipVerdict(judged.info, Entry::File, judged.reason);
    if (judged.verdict == FolderVerdict::NotUsed)
        return judged;
    // Through a link the file stands in another folder, judged as the settings folder is.
    if (judged.link) {
        struct stat holder {};
        QString ignored;
        const FolderVerdict held = walked.holder.isOpen() && ::fstat(walked.holder.get(), &holder) == 0
                                       ? ownershipVerdict(holder, Entry::Folder, ignored)
                                       : FolderVerdict::NotUsed;
        const QString linkTo = QStringLiteral("it is a symbolic link to a file in a folder that %1");
        if (held == FolderVerdict::NotUsed) {
            judged.verdict = FolderVerdict::NotUsed;
            judged.reason = linkTo.arg(ownedByUser(holder.st_uid) ? QStringLiteral("others may write")
                                                                  : QStringLiteral("is not yours"));
            return judged;
        }
        if (held == FolderVerdict::GroupMayWrite && judged.verdict == FolderVerdict::Yours) {
            judged.verdict = FolderVerdict::GroupMayWrite;
            judged.reason = linkTo.arg(QStringLiteral("the group may write"));
        }
    }
    if (judged.verdict == FolderVerdict::Yours && judged.folder.verdict == FolderVerdict::GroupMayWrite) {
        judged.verdict = FolderVerdict::GroupMayWrite;
        judged.reason = judged.folder.reason;
    }
    return judged;
}

QString unusedSettingsNotice(const QString& path, const SettingsFile& file)
{
    if (file.verdict != FolderVerdict::NotUsed)
        return {};
    if (file.folder.verdict == FolderVerdict::NotUsed)
        return unusedSettingsFolderNotice(file.folder);
    return QStringLiteral("The settings file \"%1\" is not used: %2. No setting is read from it and none is saved "
                          "into it; the defaults are used. Put a file of your own that only you may write in its "
                          "place, and your settings are used again.")
        .arg(path, file.reason);
}

SettingsRead readSettingsFile(const QString& path, qint64 limit)
{
    SettingsRead read;
    if (path.isEmpty())
        return read;
    const QFileInfo where(path);
    const SettingsFile judged =
        judgeSettingsFile(openSettingsFolder(where.absolutePath()), QFile::encodeName(where.fileName()));
    read.notice = unusedSettingsNotice(path, judged);
    if (judged.used() && judged.info.st_size <= limit && !readToEnd(judged.file.get(), read.bytes, limit))
        read.bytes.clear();
    return read;
}

bool readToEnd(int file, QByteArray& bytes, qint64 limit)
{
    bytes.clear();
    char chunk[16384];
    for (;;) {
        const ssize_t n = ::read(file, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 || bytes.size() + n > limit)
            return false;
        if (n == 0)
            return true;
        bytes.append(chunk, n);
    }
}

Descriptor lockSettingsFolder(const SettingsFolder& folder)
{
    if (!folder.usable())
        return Descriptor();
    // Also where the group may make files: never through a link, and only a file of the user's own
    // that nobody else may open is taken.
    for (int wait = 0; wait < 200; ++wait) {
        Descriptor lock(::openat(folder.descriptor.get(), kLockName,
                                 O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600));
        struct stat info {};
        if (!lock.isOpen() || ::fstat(lock.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
            !ownedByUser(info.st_uid) || (info.st_mode & (S_IRWXG | S_IRWXO)) != 0)
            return Descriptor();
        // Only the user's own processes can hold it: another copy of the program, saving for a moment.
        if (::flock(lock.get(), LOCK_EX | LOCK_NB) == 0) {
            // Held only while it is still the file at the name: one removed meanwhile (the group may
            // remove files here) would let the next copy take a new one at once.
            struct stat named {};
            if (::fstatat(folder.descriptor.get(), kLockName, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                named.st_dev == info.st_dev && named.st_ino == info.st_ino)
                return lock;
            continue;
        }
        if (errno != EWOULDBLOCK && errno != EINTR)
            break;
        ::usleep(10000);
    }
    return Descriptor();
}

}  // namespace record_library
