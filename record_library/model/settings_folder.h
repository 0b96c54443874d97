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

// The bytes of the settings file `name` of a usable folder, a link at the name followed by the rule
// above, a pipe not waited on; empty when there is none, it is no regular file, it cannot be read
// or it is larger than `limit`.
QByteArray readSettingsBytes(const SettingsFolder& folder, const QByteArray& name, qint64 limit);

// An open file from where it stands to its end; false when it cannot be read or holds more than `limit`.
bool readToEnd(int file, QByteArray& bytes, qint64 limit);

// A lock that only the user's own processes can hold: the file ".settings-lock" of a usable folder,
// mode 0600, opened without following a link (made when absent and the folder is the user's alone)
// and taken only when it is a regular file of the user's own that nobody else may open. Another copy
// of the program holding it is waited on for 2 s at most; not open when there is no such file.
codec::Descriptor lockSettingsFolder(const SettingsFolder& folder);

// Files and links this process makes are owned by its effective user.
bool ownedByUser(uid_t owner);

}  // namespace record_library
