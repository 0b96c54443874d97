#pragma once
// The one INI reader/writer of the program (the library's "Tessarine.ini", the windows' settings
// files). A line ends at CR LF, LF or CR alone, as editors take them. It changes only the keys it
// is told to change: every other line of the file (other sections, comments, values with
// backslashes, bytes that are not UTF-8, each line's own line ending) is written back byte for
// byte as read, which QSettings would not do. It reads the file afresh for each object, where
// QSettings keeps a per-process cache that can miss a rewrite within the same second.

#include "codec/files/guarded_write.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace record_library {

class IniFile {
public:
    // Reads the file as every settings file is read (readSettingsFile, settings_folder.h): a file
    // that is not used or is in a folder that is not used, a missing or unreadable file, or one that
    // is no regular file, reads as empty.
    explicit IniFile(QString path);
    // The file's bytes as the caller read them (through a descriptor it examined).
    IniFile(QString path, const QByteArray& bytes);

    // The key's value as an integer; `fallback` when the section or key is missing or the text is
    // not a decimal integer. Sections and keys match without regard to case; where a section name
    // comes twice, the first line of the key in any of them counts.
    int readInteger(const QString& section, const QString& key, int fallback) const;
    void writeInteger(const QString& section, const QString& key, int value);
    // The text after the first '=', without surrounding blanks (bytes that are not UTF-8 read as
    // U+FFFD); `fallback` when section or key is missing.
    QString readString(const QString& section, const QString& key, const QString& fallback) const;
    void writeString(const QString& section, const QString& key, const QString& value);

    bool modified() const { return modified_; }
    // Not empty: the file or its folder was not used, and this is what the user is told once.
    const QString& unusedNotice() const { return unusedNotice_; }
    // The file as saveIn writes it.
    QByteArray bytes() const;
    // Writes the file, when something was changed, as its name in the folder open as `folder`,
    // replacing only the file `expected` (nothing, when it has no value): the folder and file that
    // were judged and read. The caller keeps the file it read open until this returns, so that its
    // number cannot pass to another file meanwhile. The file never gets write permission for group
    // or others, whatever the umask or its old mode: the update check takes its servers only from a
    // settings file nobody else could have written.
    codec::GuardedWrite saveIn(int folder, std::optional<codec::FileIdentity> expected);

private:
    void load(const QByteArray& bytes);
    int findSection(const QString& section) const;
    int findKey(const QString& section, const QString& key) const;
    void insertLine(int at, const QString& text);

    QString path_;
    // Each line's bytes as read, its line ending included (the last line may have none).
    QList<QByteArray> lines_;
    QByteArray newline_ = "\n";  // the ending new lines get: the file's own
    bool modified_ = false;
    QString unusedNotice_;
};

// Makes a settings folder and every missing folder above it, each new one 0700 whatever the
// umask, so that nobody else can place or replace a settings file; folders already there are left
// as they are, and nothing is made past a link that is not the user's (openSettingsFolder). True
// when a folder is there afterwards, used or not.
bool makeSettingsFolder(const QString& folder);

}  // namespace record_library
