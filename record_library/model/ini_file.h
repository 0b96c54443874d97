#pragma once
// A small INI reader/writer that changes only the keys it is told to change: every other line of
// the file (other sections, comments, values with backslashes) is written back exactly as read,
// which QSettings would not do.

#include <QString>
#include <QStringList>

namespace record_library {

class IniFile {
public:
    // Reads the file when it exists; a missing or unreadable file reads as empty.
    explicit IniFile(QString path);

    // The key's value as an integer; `fallback` when the section or key is missing or the text is
    // not a decimal integer. Sections and keys match without regard to case.
    int readInteger(const QString& section, const QString& key, int fallback) const;
    void writeInteger(const QString& section, const QString& key, int value);
    // The text after the first '=', without surrounding blanks; `fallback` when section or key is missing.
    QString readString(const QString& section, const QString& key, const QString& fallback) const;
    void writeString(const QString& section, const QString& key, const QString& value);

    bool modified() const { return modified_; }
    // Writes the file through the atomic writer (creating its folder) when something was changed;
    // true when nothing needed writing or the write succeeded.
    bool save();

private:
    int findSection(const QString& section) const;
    int findKey(int sectionLine, const QString& key) const;

    QString path_;
    QStringList lines_;
    bool crlf_ = false;
    bool modified_ = false;
};

}  // namespace record_library
