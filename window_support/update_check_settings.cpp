// Where the update check may ask and with which token: read from the settings folder only when
// nobody but the user could have put it there.

#include "window_support/update_check.h"

#include "codec/file_io.h"
#include "record_library/model/ini_file.h"
#include "window_support/settings_table.h"
#include "window_support/system_facts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace window_support {

namespace {

// Without the key, the built-in server the caller gives.
constexpr TextSetting kUpdateServerSetting{"Update", "UpdateServer"};
constexpr TextSetting kDownloadServerSetting{"Update", "DownloadServer", kPublisherSite};
constexpr char kSettingsFileName[] = "Quorstel.ini";
constexpr char kTokenFileName[] = "update_token";
constexpr off_t kMaxTokenFileBytes = 4096;
// Far beyond any settings file the program writes; a larger one is not read to be rewritten.
constexpr qsizetype kMaxSettingsFileBytes = 64 * 1024 * 1024;

using codec::Descriptor;

bool writableByOthers(const struct stat& info) { return (info.st_mode & (S_IWGRP | S_IWOTH)) != 0; }

// Files and links this process makes are owned by its effective user.
bool usersOwn(const struct stat& info) { return info.st_uid == ::geteuid(); }

// What the link `name` in the folder open as `folder` says, as written in it ("": the link open as
// `folder` itself); empty when it cannot be read.
QByteArray linkText(int folder, const char* name)
{
    char target[4096];
    const ssize_t length = ::readlinkat(folder, name, target, sizeof target);
    return length < 0 ? QByteArray() : QByteArray(target, length);
}

// A settings folder opened once: what is judged, read and written is in this folder, whatever is
// put at its path later.
struct OpenFolder {
    Descriptor descriptor;
    // A symbolic link at the folder's own name that is not the user's: whoever may write the folder
    // above could have made it, to any folder of the user's. Opened only to be judged and refused.
    bool othersLink = false;
};

// A symbolic link at the settings folder's own name is followed as the user's link says only when
// the link itself is the user's (as a dotfile manager's is); another user's is refused.
OpenFolder openFolder(const QString& folder)
{
    OpenFolder opened;
    // Without the final "/", which would follow a link at the name before it is looked at.
    const QFileInfo where(QDir::cleanPath(folder));
    const Descriptor above(::open(QFile::encodeName(where.absolutePath()).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!above.isOpen())
        return opened;
    Descriptor entry(::openat(above.get(), QFile::encodeName(where.fileName()).constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    if (!entry.isOpen() || ::fstat(entry.get(), &info) != 0)
        return opened;
    if (S_ISDIR(info.st_mode)) {
        opened.descriptor = std::move(entry);
    } else if (S_ISLNK(info.st_mode)) {
        // What the link judged says, resolved from the folder that holds it, as the kernel does.
        opened.othersLink = !usersOwn(info);
        if (const QByteArray target = linkText(entry.get(), ""); !target.isEmpty())
            opened.descriptor = Descriptor(::openat(above.get(), target.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    }
    return opened;
}

// Why nobody but the user is sure to have made what is in the folder, or empty when only the user
// could have.
QString folderProblem(const OpenFolder& folder)
{
    struct stat info {};
    if (!folder.descriptor.isOpen() || ::fstat(folder.descriptor.get(), &info) != 0 || !S_ISDIR(info.st_mode))
        return QStringLiteral("its folder cannot be opened");
    if (folder.othersLink)
        return QStringLiteral("its folder is reached through a symbolic link that is not yours (a link there must be your own)");
    if (!usersOwn(info) || writableByOthers(info))
        return QStringLiteral("its folder is not yours alone (it must be your own and writable by you only)");
    return {};
}

// A file of the folder opened for reading, a symbolic link refused and a pipe not waited on.
Descriptor openInFolder(const OpenFolder& folder, const char* name)
{
    if (!folder.descriptor.isOpen())
        return Descriptor();
    return Descriptor(
        ::openat(folder.descriptor.get(), name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
}

// Up to `limit` bytes from the start of an open file.
QByteArray readUpTo(const Descriptor& file, qsizetype limit)
{
    QByteArray bytes(limit, Qt::Uninitialized);
    qsizetype got = 0;
    while (got < limit) {
        const ssize_t n = ::read(file.get(), bytes.data() + got, static_cast<size_t>(limit - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += n;
    }
    bytes.truncate(got);
    return bytes;
}

// An open file from where it stands to its end; false when it cannot be read or is over the limit.
bool readToEnd(const Descriptor& file, QByteArray& bytes)
{
    bytes.clear();
    char chunk[16384];
    for (;;) {
        const ssize_t n = ::read(file.get(), chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 || bytes.size() + n > kMaxSettingsFileBytes)
            return false;
        if (n == 0)
            return true;
        bytes.append(chunk, n);
    }
}

// What the link `name` in the folder says, as written in it.
QString linkTarget(const OpenFolder& folder, const char* name)
{
    return QFile::decodeName(linkText(folder.descriptor.get(), name));
}

// The token of a file's content, or why the content is none.
UpdateTokenFile tokenOf(QByteArray content)
{
    if (content.endsWith('\n'))
        content.chop(content.endsWith("\r\n") ? 2 : 1);
    for (const char c : content)
        if (c < 0x20 || c > 0x7e)
            return {{}, QStringLiteral("it is not one line of printable ASCII")};
    const QByteArray token = content.trimmed();
    if (token.contains(' '))
        return {{}, QStringLiteral("the token holds a blank")};
    return {token, {}};
}

QString tokenFileNotice(const QString& path, const QString& reason)
{
    return QStringLiteral("The update token file \"%1\" is ignored: %2.").arg(path, reason);
}

// Why the settings file examined as `info` (in the folder open as `folder`) could have been written
// by someone else, or empty when only the user could have.
QString settingsFileProblem(const OpenFolder& folder, const struct stat& info)
{
    if (!S_ISREG(info.st_mode))
        return QStringLiteral("it is not a regular file");
    if (!usersOwn(info))
        return QStringLiteral("it is not your own");
    if (writableByOthers(info))
        return QStringLiteral("others may change it (it must be writable by you alone)");
    return folderProblem(folder);
}

bool namesAServer(const record_library::IniFile& ini)
{
    for (const TextSetting& setting : {kUpdateServerSetting, kDownloadServerSetting})
        if (!ini.readString(QLatin1String(setting.section), QLatin1String(setting.key), {}).isEmpty())
            return true;
    return false;
}

// The bytes of the file `name` of the folder, read through the link if it is one, as the user meant
// it; empty when it is no regular file or cannot be read.
QByteArray bytesThroughLink(const OpenFolder& folder, const char* name)
{
    const Descriptor file(::openat(folder.descriptor.get(), name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat info {};
    QByteArray bytes;
    if (!file.isOpen() || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) || !readToEnd(file, bytes))
        bytes.clear();
    return bytes;
}

// Whether the settings file `name` names a server of its own; a file that cannot be read names nothing.
bool namesAServer(const OpenFolder& folder, const char* name)
{
    return namesAServer(record_library::IniFile(QString(), bytesThroughLink(folder, name)));
}

// A settings file as the check judges it, open through the descriptor that was judged.
struct JudgedSettingsFile {
    OpenFolder folder;
    Descriptor file;  // not open when the file is not there or cannot be opened
    struct stat info {};  // the open file as judged; no regular file when it could not be examined
    QString problem;  // why someone else could have written it; empty when only the user could have
    bool link = false;  // a symbolic link is at the name
};

JudgedSettingsFile judgeSettingsFile(OpenFolder folder, const char* name)
{
    JudgedSettingsFile judged;
    judged.folder = std::move(folder);
    judged.file = openInFolder(judged.folder, name);
    const int openError = errno;
    if (judged.file.isOpen()) {
        if (::fstat(judged.file.get(), &judged.info) != 0)
            judged.info = {};
        judged.problem = settingsFileProblem(judged.folder, judged.info);
    } else if (judged.folder.descriptor.isOpen() && openError != ENOENT) {
        judged.link = openError == ELOOP;
        judged.problem = judged.link ? QStringLiteral("it is a symbolic link") : QStringLiteral("it cannot be opened");
    }
    return judged;
}

// The folder, locked against the program's other writers of settings until the lock is closed:
// they take turns, so that none writes back what it read before another wrote. A lock that is not
// given up (someone else's) is waited on for 2 s at most, then the write goes on without it, under
// the checks at the name as ever.
Descriptor lockFolder(const OpenFolder& folder)
{
    if (!folder.descriptor.isOpen())
        return Descriptor();
    Descriptor lock(::openat(folder.descriptor.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (int wait = 0; lock.isOpen() && wait < 200; ++wait) {
        if (::flock(lock.get(), LOCK_EX | LOCK_NB) == 0 || (errno != EWOULDBLOCK && errno != EINTR))
            break;
        ::usleep(10000);
    }
    return lock;
}

// Why the judged file is ignored although it names a server; empty when it is taken or names none.
QString serverSettingsRefusal(const JudgedSettingsFile& judged, const char* name)
{
    return !judged.problem.isEmpty() && namesAServer(judged.folder, name) ? judged.problem : QString();
}

// What is wrong with a server address as the settings file writes it ("is empty", ...); empty when
// it is an https address with a host.
QString serverAddressProblem(const QString& written)
{
    if (written.isEmpty())
        return QStringLiteral("is empty");
    const QUrl url(written);
    if (url.scheme() != QLatin1String("https"))
        return QStringLiteral("is not an https address");
    if (!url.isValid() || url.host().isEmpty())
        return QStringLiteral("is not a valid address");
    return {};
}

}  // namespace

QString refusedSettingsFileNotice(const QString& path, const QString& refusal)
{
    return QStringLiteral("The settings file \"%1\" is left as it is and your settings are not saved in it: it "
                          "names an update or download server, and the update check ignores it because %2. Put "
                          "that right, or take its [Update] lines out, and your settings are saved again.")
        .arg(path, refusal);
}

QString newSettingsFileNotice(const QString& path, const QString& refusal)
{
    return QStringLiteral("Your settings are not saved: there is no settings file \"%1\" yet, and none is made "
                          "there because %2. Put that right, and your settings are saved again.")
        .arg(path, refusal);
}

QString keptBesideNotice(const QString& path)
{
    return QStringLiteral("Your settings are saved in \"%1\", but another file was put there while they were "
                          "saved and could not be put back: it is kept beside it, under a name that begins with "
                          "\"%2~quorstel-\". Look into it and keep what you need from it.")
        .arg(path, QFileInfo(path).fileName());
}

QString linkedSettingsFileNotice(const QString& path, const QString& target)
{
    return QStringLiteral("The settings file \"%1\" is left as it is and your settings are not saved in it: it is a "
                          "symbolic link (to \"%2\"), and settings are never written through a link, into the "
                          "file it names. Put a file of your own in its place, and your settings are saved again.")
        .arg(path, target);
}

SettingsFileReading readSettingsFileForWriting(const QString& path)
{
    SettingsFileReading reading;
    const QFileInfo where(path);
    const QByteArray name = QFile::encodeName(where.fileName());
    OpenFolder folder = openFolder(where.absolutePath());
    reading.lock = lockFolder(folder);
    JudgedSettingsFile judged = judgeSettingsFile(std::move(folder), name.constData());
    if (judged.link) {
        // Read through the link only to tell which values differ from those the user keeps there.
        reading.bytes = bytesThroughLink(judged.folder, name.constData());
        reading.leftAlone = linkedSettingsFileNotice(path, linkTarget(judged.folder, name.constData()));
        return reading;
    }
    if (!judged.file.isOpen()) {
        reading.readable = judged.problem.isEmpty();  // empty: nothing there yet (or no folder)
        // A new file goes only into a folder that the check takes.
        if (const QString problem = folderProblem(judged.folder); reading.readable && judged.folder.descriptor.isOpen() &&
                                                                 !problem.isEmpty())
            reading.leftAlone = newSettingsFileNotice(path, problem);
        reading.folder = std::move(judged.folder.descriptor);
        return reading;
    }
    reading.folder = std::move(judged.folder.descriptor);
    const struct stat& info = judged.info;
    if (!S_ISREG(info.st_mode) || !readToEnd(judged.file, reading.bytes)) {
        reading.readable = false;
        return reading;
    }
    reading.file = codec::FileIdentity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
    reading.held = std::move(judged.file);
    // The bytes read are the bytes judged, and the bytes written back.
    if (!judged.problem.isEmpty() && namesAServer(record_library::IniFile(path, reading.bytes)))
        reading.leftAlone = refusedSettingsFileNotice(path, judged.problem);
    return reading;
}

QString downloadServerNotice(const QString& written)
{
    return QStringLiteral("The download page cannot be opened: DownloadServer \"%1\" in Quorstel.ini %2.")
        .arg(written, serverAddressProblem(written));
}

QString quorstelSettingsFolder()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return base.isEmpty() ? QString() : base + QStringLiteral("/Marlivox/Quorstel/");
}

QString updateTokenPath()
{
    const QString folder = quorstelSettingsFolder();
    return folder.isEmpty() ? QString() : folder + QLatin1String(kTokenFileName);
}

namespace {

// The token file `path` of the folder open as `folder` (its folder).
UpdateTokenFile readUpdateTokenIn(const OpenFolder& folder, const QString& path)
{
    const Descriptor file = openInFolder(folder, QFile::encodeName(QFileInfo(path).fileName()).constData());
    if (!file.isOpen()) {
        if (errno == ENOENT || !folder.descriptor.isOpen())
            return {};
        return {{}, tokenFileNotice(path, errno == ELOOP ? QStringLiteral("it is a symbolic link")
                                                          : QStringLiteral("it cannot be opened"))};
    }
    auto ignored = [&path](const QString& reason) { return UpdateTokenFile{{}, tokenFileNotice(path, reason)}; };
    struct stat info {};
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return ignored(QStringLiteral("it is not a regular file"));
    if (!usersOwn(info))
        return ignored(QStringLiteral("it is not your own"));
    if (info.st_mode & (S_IRWXG | S_IRWXO))
        return ignored(QStringLiteral("others may use it (it must be readable by you alone, mode 0600)"));
    if (info.st_size > kMaxTokenFileBytes)
        return ignored(QStringLiteral("it is larger than 4 KiB"));
    if (const QString problem = folderProblem(folder); !problem.isEmpty())
        return ignored(problem);
    const QByteArray content = readUpTo(file, kMaxTokenFileBytes + 1);
    if (content.size() > kMaxTokenFileBytes)
        return ignored(QStringLiteral("it is larger than 4 KiB"));
    UpdateTokenFile token = tokenOf(content);
    if (!token.ignoredBecause.isEmpty())
        token.ignoredBecause = tokenFileNotice(path, token.ignoredBecause);
    return token;
}

}  // namespace

UpdateTokenFile readUpdateToken(const QString& path)
{
    return path.isEmpty() ? UpdateTokenFile{} : readUpdateTokenIn(openFolder(QFileInfo(path).absolutePath()), path);
}

UpdateServerSettings updateServerSettingsIn(const QString& folder, const QUrl& builtInUpdateServer)
{
    UpdateServerSettings settings;
    settings.updateServer = builtInUpdateServer;
    settings.downloadServer = QUrl(QString::fromLatin1(kDownloadServerSetting.fallback));
    if (folder.isEmpty())
        return settings;

    const QString path = folder + QLatin1String(kSettingsFileName);
    const JudgedSettingsFile judged = judgeSettingsFile(openFolder(folder), kSettingsFileName);
    if (judged.file.isOpen() && judged.problem.isEmpty()) {
        // Read through the descriptor that was checked, so that the file read is the file checked.
        const record_library::IniFile ini(QStringLiteral("/proc/self/fd/%1").arg(judged.file.get()));
        settings.downloadServerWritten = readSetting(ini, kDownloadServerSetting);
        settings.downloadServer = QUrl(*settings.downloadServerWritten);
        const QString updateServer = ini.readString(QLatin1String(kUpdateServerSetting.section),
                                                    QLatin1String(kUpdateServerSetting.key),
                                                    builtInUpdateServer.toString());
        settings.updateServer = QUrl(updateServer);
        // A server the user named but the check cannot ask: say which and why, not only that it failed.
        if (const QString problem = serverAddressProblem(updateServer); !problem.isEmpty())
            settings.settingsNotice =
                QStringLiteral("No update check is made: UpdateServer \"%1\" in \"%2\" %3.")
                    .arg(updateServer, path, problem);
    } else if (const QString refusal = serverSettingsRefusal(judged, kSettingsFileName); !refusal.isEmpty()) {
        // The user named a server that cannot be trusted to be theirs: the token goes to no host,
        // neither that one nor one the user did not name.
        settings.settingsNotice =
            QStringLiteral("The settings file \"%1\" names an update or download server but is ignored: %2.")
                .arg(path, refusal);
    }

    // Through the folder the settings file was judged in: a folder put in its place meanwhile sends
    // the token to no server that another folder names.
    const UpdateTokenFile token = readUpdateTokenIn(judged.folder, folder + QLatin1String(kTokenFileName));
    settings.token = token.token;
    settings.tokenNotice = token.ignoredBecause;
    return settings;
}

UpdateServerSettings userUpdateServerSettings()
{
    return updateServerSettingsIn(quorstelSettingsFolder(), QUrl(QString::fromLatin1(kPublisherSite)));
}

}  // namespace window_support
