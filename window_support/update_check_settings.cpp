// Where the update check may ask and with which token: read from the settings folder only when
// nobody but the user could have put it there.

#include "window_support/update_check.h"

#include "codec/files/descriptor.h"
#include "codec/files/guarded_write.h"
#include "codec/files/whole_file_read.h"
#include "record_library/model/ini_file.h"
#include "record_library/model/settings_folder.h"
#include "window_support/settings_table.h"
#include "window_support/system_facts.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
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
constexpr qsizetype kMaxSettingsFileBytes = record_library::kMaxSettingsFileBytes;

using codec::Descriptor;
using record_library::FolderVerdict;
using record_library::SettingsFolder;

bool usersOwn(const struct stat& info) { return record_library::ownedByUser(info.st_uid); }

// What the link `name` in the folder open as `folder` says, as written in it; empty when it cannot
// be read.
QByteArray linkText(int folder, const char* name)
{
    char target[4096];
    const ssize_t length = ::readlinkat(folder, name, target, sizeof target);
    return length < 0 ? QByteArray() : QByteArray(target, length);
}

// Why nobody but the user is sure to have made what is in the folder, or empty when only the user
// could have.
QString folderProblem(const SettingsFolder& folder)
{
    if (!folder.usable())
        return QStringLiteral("its folder cannot be opened");
    return folder.verdict == FolderVerdict::GroupMayWrite ? folder.reason : QString();
}

// A file of the folder opened for reading, a symbolic link refused and a pipe not waited on.
Descriptor openInFolder(const SettingsFolder& folder, const char* name)
{
    if (!folder.usable())
        return Descriptor();
    return Descriptor(
        ::openat(folder.descriptor.get(), name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
}

// Up to `limit` bytes from the start of an open file.
QByteArray readUpTo(const Descriptor& file, qsizetype limit)
{
    QByteArray bytes(limit, Qt::Uninitialized);
    const codec::FilledRead filled = codec::read_fully(file.get(), bytes.data(), static_cast<std::size_t>(limit));
    bytes.truncate(static_cast<qsizetype>(filled.read));
    return bytes;
}

// An open file from where it stands to its end; false when it cannot be read or is over the limit.
bool readToEnd(const Descriptor& file, QByteArray& bytes)
{
    return record_library::readToEnd(file.get(), bytes, kMaxSettingsFileBytes);
}

// What the link `name` in the folder says, as written in it.
QString linkTarget(const SettingsFolder& folder, const char* name)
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

bool namesAServer(const record_library::IniFile& ini)
{
    for (const TextSetting& setting : {kUpdateServerSetting, kDownloadServerSetting})
        if (!ini.readString(QLatin1String(setting.section), QLatin1String(setting.key), {}).isEmpty())
            return true;
    return false;
}

// Why a server named in the judged file cannot be taken, or empty when it can: only from a regular
// file of the user's own, at the name itself, that only the user could have written.
QString serverProblem(const record_library::SettingsFile& judged)
{
    if (judged.link)
        return QStringLiteral("it is a symbolic link");
    return judged.verdict == FolderVerdict::Yours || judged.verdict == FolderVerdict::Absent ? QString()
                                                                                              : judged.reason;
}

// Whether the judged file names a server of its own. Looked into also where the file is not used,
// only to refuse: a server someone else may have named gets no request at all.
bool namesAServer(const record_library::SettingsFile& judged)
{
    QByteArray bytes;
    return judged.file.isOpen() && ::lseek(judged.file.get(), 0, SEEK_SET) == 0 && readToEnd(judged.file, bytes) &&
           namesAServer(record_library::IniFile(QString(), bytes));
}

// Why the judged file is ignored although it names a server; empty when it is taken or names none.
QString serverSettingsRefusal(const record_library::SettingsFile& judged)
{
    const QString problem = serverProblem(judged);
    return !problem.isEmpty() && namesAServer(judged) ? problem : QString();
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
    SettingsFolder folder = record_library::openSettingsFolder(where.absolutePath());
    if (folder.verdict == FolderVerdict::NotUsed) {
        // Nothing read from it: the window's values are compared with the defaults.
        reading.folderUnused = true;
        reading.leftAlone = record_library::unusedSettingsFolderNotice(folder);
        return reading;
    }
    // Taken before the reading, so that two copies of the program saving at once take turns.
    reading.lock = record_library::lockSettingsFolder(folder);
    record_library::SettingsFile judged = record_library::judgeSettingsFile(std::move(folder), name);
    if (judged.verdict == FolderVerdict::NotUsed) {
        // Not read when the window opened either: told in the same words.
        reading.folderUnused = true;
        reading.leftAlone = record_library::unusedSettingsNotice(path, judged);
        return reading;
    }
    if (judged.link) {
        // Read through the link only to tell which values differ from those the user keeps there.
        if (judged.used() && !readToEnd(judged.file, reading.bytes))
            reading.bytes.clear();
        reading.leftAlone = linkedSettingsFileNotice(path, linkTarget(judged.folder, name.constData()));
        return reading;
    }
    if (!judged.folder.usable() || judged.verdict == FolderVerdict::Absent) {
        // Nothing there yet (or no folder). A new file goes only into a folder that the check takes.
        if (const QString problem = folderProblem(judged.folder); judged.folder.usable() && !problem.isEmpty())
            reading.leftAlone = newSettingsFileNotice(path, problem);
        reading.folder = std::move(judged.folder.descriptor);
        return reading;
    }
    reading.folder = std::move(judged.folder.descriptor);
    if (judged.verdict == FolderVerdict::Unusable || !readToEnd(judged.file, reading.bytes)) {
        reading.readable = false;
        return reading;
    }
    const struct stat& info = judged.info;
    reading.file = codec::FileIdentity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
    reading.held = std::move(judged.file);
    // The bytes read are the bytes judged, and the bytes written back.
    if (const QString problem = serverProblem(judged);
        !problem.isEmpty() && namesAServer(record_library::IniFile(path, reading.bytes)))
        reading.leftAlone = refusedSettingsFileNotice(path, problem);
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
UpdateTokenFile readUpdateTokenIn(const SettingsFolder& folder, const QString& path)
{
    const Descriptor file = openInFolder(folder, QFile::encodeName(QFileInfo(path).fileName()).constData());
    if (!file.isOpen()) {
        if (folder.verdict == FolderVerdict::NotUsed)
            return {{}, record_library::unusedSettingsFolderNotice(folder)};
        if (errno == ENOENT || !folder.usable())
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
    return path.isEmpty() ? UpdateTokenFile{}
                          : readUpdateTokenIn(record_library::openSettingsFolder(QFileInfo(path).absolutePath()), path);
}

UpdateServerSettings updateServerSettingsIn(const QString& folder, const QUrl& builtInUpdateServer)
{
    UpdateServerSettings settings;
    settings.updateServer = builtInUpdateServer;
    settings.downloadServer = QUrl(QString::fromLatin1(kDownloadServerSetting.fallback));
    if (folder.isEmpty())
        return settings;

    const QString path = folder + QLatin1String(kSettingsFileName);
    const record_library::SettingsFile judged =
        record_library::judgeSettingsFile(record_library::openSettingsFolder(folder), kSettingsFileName);
    QByteArray bytes;
    if (judged.verdict == FolderVerdict::Yours && !judged.link && readToEnd(judged.file, bytes)) {
        // Read through the descriptor that was checked, so that the file read is the file checked.
        const record_library::IniFile ini(path, bytes);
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
    } else if (const QString refusal = serverSettingsRefusal(judged); !refusal.isEmpty()) {
        // The user named a server that cannot be trusted to be theirs: the token goes to no host,
        // neither that one nor one the user did not name.
        settings.settingsNotice =
            QStringLiteral("The settings file \"%1\" names an update or download server but is ignored: %2.")
                .arg(path, refusal);
    }

    // Through the folder the settings file was judged in: a folder put in its place meanwhile sends
    // the token to no server that another folder names. A folder that is not used gives no token,
    // and the notice says which folder was not used.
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
