#include "record_library/model/settings_folder.h"

#include <QDir>
#include <QFile>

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
    int error = 0;     // why not, as the system says
    QByteArray othersLink;  // the way to a link that is not the user's: the walk stopped there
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
    if (!ownedByUser(info.st_uid)) {
        judged.verdict = FolderVerdict::NotUsed;
        judged.reason = QStringLiteral("it is not your own");
        return judged;
    }
    if (info.st_mode & S_IWOTH) {
        judged.verdict = FolderVerdict::NotUsed;
        judged.reason = QStringLiteral("others may write it");
        return judged;
    }
    judged.descriptor = std::move(walked.entry);
    judged.verdict = (info.st_mode & S_IWGRP) ? FolderVerdict::GroupMayWrite : FolderVerdict::Yours;
    if (judged.verdict == FolderVerdict::GroupMayWrite)
        judged.reason = QStringLiteral("its folder is not yours alone (it must be your own and writable by you only)");
    return judged;
}

QString unusedSettingsFolderNotice(const SettingsFolder& folder)
{
    return QStringLiteral("The settings folder \"%1\" is not used: %2. No setting is read from it and none is "
                          "saved into it; the defaults are used. Make it a folder of your own that only you may "
                          "write, reached through no other user's link, and your settings are used again.")
        .arg(folder.path, folder.reason);
}

QByteArray readSettingsBytes(const SettingsFolder& folder, const QByteArray& name, qint64 limit)
{
    if (!folder.usable() || name.isEmpty())
        return {};
    const Walked walked = walk(folder.descriptor.get(), name, O_RDONLY | O_NONBLOCK | O_NOCTTY, false);
    struct stat info {};
    if (!walked.entry.isOpen() || ::fstat(walked.entry.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        info.st_size > limit)
        return {};
    QByteArray bytes;
    return readToEnd(walked.entry.get(), bytes, limit) ? bytes : QByteArray();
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
    // Made only where nobody else may make files; never one of another's, nor through a link.
    const int make = folder.verdict == FolderVerdict::Yours ? O_CREAT : 0;
    Descriptor lock(::openat(folder.descriptor.get(), kLockName,
                             O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | make, 0600));
    struct stat info {};
    if (!lock.isOpen() || ::fstat(lock.get(), &info) != 0 || !S_ISREG(info.st_mode) || !ownedByUser(info.st_uid) ||
        (info.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        return Descriptor();
    // Only the user's own processes can hold it: another copy of the program, saving for a moment.
    for (int wait = 0; wait < 200; ++wait) {
        if (::flock(lock.get(), LOCK_EX | LOCK_NB) == 0)
            return lock;
        if (errno != EWOULDBLOCK && errno != EINTR)
            break;
        ::usleep(10000);
    }
    return Descriptor();
}

}  // namespace record_library
