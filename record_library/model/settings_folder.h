#pragma once
// The settings folders judged once, for reading as for writing. The way to a folder is walked one
// name at a time from the root, without letting the system follow any symbolic link: a link is
// followed only where the link itself is the user's own (or the system's, root's, who can change
// any folder anyway), and what it says is walked the same way. Whoever else may write a folder on
// the way may put a link there, to any folder of theirs or of the user's; such a link makes the
// settings folder unused. So does a folder at the end that is not the user's own, or that others
// may write: nothing is read from it (every setting takes its default) and nothing is written into
// it, and the user is told once which folder was not used.

#include "codec/files/descriptor.h"

#include <QByteArray>
#include <QString>

#include <sys/stat.h>

namespace record_library {

// Far beyond any settings file the program writes; a larger one is neither read nor rewritten.
inline constexpr qint64 kMaxSettingsFileBytes = 64 * 1024 * 1024;

enum class FolderVerdict {
    Absent,         // nothing at some name on the way (the folder is not made yet)
    Unusable,       // something on the way is no folder, or cannot be opened
    NotUsed,        // not the user's, writable by others, or reached through another user's link
    GroupMayWrite,  // the user's own, but the group may write it: read and rewritten as ever, but no
                    // server, token or new settings file is taken from or put into it
    Yours,          // the user's own, writable by the user alone
};

struct SettingsFolder {
    QString path;               // as the user names it, with its final "/"
    FolderVerdict verdict = FolderVerdict::Absent;
    codec::Descriptor descriptor;  // the folder walked to; open only when it is GroupMayWrite or Yours
    QString reason;             // NotUsed: why; GroupMayWrite: why others could have written in it
    bool usable() const { return descriptor.isOpen(); }
};

// Walks to `folder` (an absolute path) as above; with `make`, a name missing on the way (not one a
// link says) is made a folder 0700 whatever the umask, so that nobody else can place or replace a
// settings file. Folders already there are left as they are.
SettingsFolder openSettingsFolder(const QString& folder, bool make = false);

// What the user is told once about a folder that is not used.
QString unusedSettingsFolderNotice(const SettingsFolder& folder);

// A settings file judged by the one rule of every reader and writer: the file at `name` in a
// usable folder, a link there followed as above, must be a regular file of the user's own that
// others may not write, in a folder that is the user's own and that others may not write (through a
// link, the folder it names too). One the group may write is GroupMayWrite: read and rewritten, but
// no server is taken from it. Otherwise nothing is read from it and nothing written into it.
struct SettingsFile {
    SettingsFolder folder;  // the settings folder walked to
    // Absent: nothing at the name (or no folder yet); Unusable: no regular file, or it cannot be
    // opened; NotUsed: the file or its folder is refused; GroupMayWrite; Yours.
    FolderVerdict verdict = FolderVerdict::Absent;
    codec::Descriptor file;  // the regular file judged, open for reading (also when NotUsed)
    struct stat info {};     // as judged
    bool link = false;       // a symbolic link stands at the name (or on the way it says)
    QString reason;          // NotUsed, GroupMayWrite and Unusable: why
    bool used() const { return verdict == FolderVerdict::GroupMayWrite || verdict == FolderVerdict::Yours; }
};
SettingsFile judgeSettingsFile(SettingsFolder folder, const QByteArray& name);

// What the user is told once about a settings file (`path`) that is not used, or about its folder;
// empty when it is used.
QString unusedSettingsNotice(const QString& path, const SettingsFile& file);

// A settings file as every window and the record library read it: its bytes when the rule above
// takes it (a pipe is not waited on; empty when it is larger than `limit` or cannot be read), and,
// when it or its folder is not used, what the user is told once.
struct SettingsRead {
    QByteArray bytes;
    QString notice;
};
SettingsRead readSettingsFile(const QString& path, qint64 limit = kMaxSettingsFileBytes);

// An open file from where it stands to its end; false when it cannot be read or holds more than `limit`.
bool readToEnd(int file, QByteArray& bytes, qint64 limit);

// A lock that only the user's own processes can hold: the file ".settings-lock" of a usable folder
// (the group may write it or not), mode 0600, made when absent and opened without following a link,
// and taken only when it is a regular file of the user's own that nobody else may open and still
// the file at that name once locked. Another copy of the program holding it is waited on for 2 s at
// most; not open when there is no such file.
codec::Descriptor lockSettingsFolder(const SettingsFolder& folder);

// Files and links this process makes are owned by its effective user.
bool ownedByUser(uid_t owner);

// The one judgement of a folder or file as found (`info`): NotUsed when it is not the user's own or
// others may write it, GroupMayWrite when the group may, else Yours; `reason` says why.
enum class Entry { Folder, File };
FolderVerdict ownershipVerdict(const struct stat& info, Entry entry, QString& reason);

}  // namespace record_library
