/*
 * Keeps an INI file as a list of raw byte lines, each with its own line ending, and decodes a line
 * to text only while searching it, so a save returns every untouched line byte for byte. load
 * splits the bytes and picks the ending for new lines. findSection and findKey scan from the top
 * without regard to case, and the read and write methods build on them. writeString either
 * rewrites one key line or inserts lines through insertLine and marks the object modified. saveIn
 * joins the lines and writes them only when modified_ is set.
 */
#include "record_library/model/ini_file.h"

#include "record_library/model/settings_folder.h"

#include "codec/files/guarded_write.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <span>
#include <sys/stat.h>

namespace record_library {

namespace {

// Only the first non-blank character decides, so "[Main" without a closing bracket is still a
// section header.
bool isSectionLine(const QString& line) { return line.trimmed().startsWith(QLatin1Char('[')); }

// "  [ Main ] x" gives "Main"; with no ']' the rest of the line is the name, so "[Main" also gives
// "Main".
QString sectionName(const QString& line)
{
    QString text = line.trimmed().mid(1);
    const auto end = text.indexOf(QLatin1Char(']'));
    return (end < 0 ? text : text.left(end)).trimmed();
}

// How many bytes of the line its ending takes: "\r\n", "\n", "\r" or none.
qsizetype endingLength(const QByteArray& line)
{
    // CR LF is tested before the single characters, otherwise "\r\n" would count as a one-byte
    // ending.
    if (line.endsWith("\r\n"))
        return 2;
    return line.endsWith('\n') || line.endsWith('\r') ? 1 : 0;
}

// Decoding only serves matching and reading; bytes that are not UTF-8 become U+FFFD here, while
// lines_ keeps them unchanged.
QString textOf(const QByteArray& line) { return QString::fromUtf8(line.chopped(endingLength(line))); }

}  // namespace

IniFile::IniFile(QString path) : path_(std::move(path))
{
    // The notice is kept for the caller; the bytes read may be empty.
    SettingsRead read = readSettingsFile(path_);
    unusedNotice_ = std::move(read.notice);
    load(read.bytes);
}

IniFile::IniFile(QString path, const QByteArray& bytes) : path_(std::move(path)) { load(bytes); }

void IniFile::load(const QByteArray& bytes)
{
    bool lf = false;
    bool cr = false;
    qsizetype start = 0;
    // Empty input gives no lines. "a\r\nb\rc" gives "a\r\n", "b\r" and "c", and sets newline_ to
    // "\r\n".
    while (start < bytes.size()) {
        qsizetype end = start;
        while (end < bytes.size() && bytes[end] != '\n' && bytes[end] != '\r')
            ++end;
        if (end < bytes.size()) {
            // A CR that is the last byte of the input is a lone CR, not half of a CR LF.
            const bool crlf = bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n';
            if (crlf)
                newline_ = "\r\n";
            (bytes[end] == '\n' ? lf : cr) = true;
            end += crlf ? 2 : 1;
        }
        lines_.append(bytes.mid(start, end - start));
        start = end;
    }
    // New lines end as the file's do: CR LF where any line does, else LF, else CR alone.
    if (newline_ != "\r\n" && !lf && cr)
        newline_ = "\r";
}

// The first header with a matching name wins, even when the name appears twice.
int IniFile::findSection(const QString& section) const
{
    for (int i = 0; i < lines_.size(); ++i) {
        const QString line = textOf(lines_[i]);
        if (isSectionLine(line) && sectionName(line).compare(section, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// Key lines before the first header belong to no section; a line that starts with '=' (equals is
// 0) is never a key.
int IniFile::findKey(const QString& section, const QString& key) const
{
    bool inSection = false;
    for (int i = 0; i < lines_.size(); ++i) {
        const QString line = textOf(lines_[i]);
        if (isSectionLine(line)) {
            inSection = sectionName(line).compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        const auto equals = line.indexOf(QLatin1Char('='));
        if (inSection && equals > 0 && line.left(equals).trimmed().compare(key, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString IniFile::readString(const QString& section, const QString& key, const QString& fallback) const
{
    const int keyLine = findKey(section, key);
    if (keyLine < 0)
        return fallback;
    const QString line = textOf(lines_[keyLine]);
    // "Width = 12 " gives "12"; later '=' characters stay in the value.
    return line.mid(line.indexOf(QLatin1Char('=')) + 1).trimmed();
}

int IniFile::readInteger(const QString& section, const QString& key, int fallback) const
{
    bool ok = false;
    // A missing key yields an empty string, which fails the parse, so the fallback is returned;
    // "0x10" or "12a" also fail.
    const int value = readString(section, key, QString()).toInt(&ok, 10);
    return ok ? value : fallback;
}

void IniFile::writeInteger(const QString& section, const QString& key, int value)
{
    writeString(section, key, QString::number(value));
}

void IniFile::insertLine(int at, const QString& text)
{
    // A last line without its line ending gets one before a line goes after it.
    if (at > 0 && endingLength(lines_[at - 1]) == 0)
        lines_[at - 1] += newline_;
    // A blank line ended by LF after a CR alone would read as that line's CR LF: it ends as that one does.
    const bool afterCrAlone = at > 0 && lines_[at - 1].endsWith('\r');
    lines_.insert(at, text.toUtf8() + (text.isEmpty() && afterCrAlone && newline_.startsWith('\n') ? "\r" : newline_));
}

void IniFile::writeString(const QString& section, const QString& key, const QString& value)
{
    // A line break in the value would start a new line of the file.
    QString oneLine = value;
    oneLine.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QString entry = key + QLatin1Char('=') + oneLine;
    // Set even when the new text equals the old, so saveIn writes the file anyway.
    modified_ = true;
    if (const int keyLine = findKey(section, key); keyLine >= 0) {
        QByteArray& line = lines_[keyLine];
        // The old line's ending is kept as it was; a last line without an ending stays without
        // one.
        line = entry.toUtf8() + line.right(endingLength(line));
        return;
    }
    const int sectionLine = findSection(section);
    if (sectionLine < 0) {
        // A blank separator is added only when the file has lines and the last one is not already
        // blank.
        if (!lines_.isEmpty() && !textOf(lines_.last()).trimmed().isEmpty())
            insertLine(static_cast<int>(lines_.size()), QString());
        insertLine(static_cast<int>(lines_.size()), QLatin1Char('[') + section + QLatin1Char(']'));
        insertLine(static_cast<int>(lines_.size()), entry);
        return;
    }
    // After the section's last non-blank line, so a blank separator line stays between sections.
    int insertAt = sectionLine + 1;
    for (int i = sectionLine + 1; i < lines_.size() && !isSectionLine(textOf(lines_[i])); ++i)
        if (!textOf(lines_[i]).trimmed().isEmpty())
            insertAt = i + 1;
    insertLine(insertAt, entry);
}

QByteArray IniFile::bytes() const { return lines_.join(); }

codec::GuardedWrite IniFile::saveIn(int folder, std::optional<codec::FileIdentity> expected)
{
    // Nothing changed: success is reported without touching the disk.
    if (!modified_)
        return codec::GuardedWrite::Written;
    // Only the file name is passed, because the write is made relative to the open folder.
    const QByteArray name = QFile::encodeName(QFileInfo(path_).fileName());
    if (name.isEmpty())
        return codec::GuardedWrite::Failed;
    const QByteArray bytes = this->bytes();
    const std::span<const std::uint8_t> whole[] = {
        {reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size())}};
    const codec::GuardedWrite written = codec::write_file_in_if_unchanged(
        folder, name.constData(), codec::BytePieces(whole), expected, S_IWGRP | S_IWOTH);
    // NotPutBack also clears the flag, so a later saveIn with no new change writes nothing.
    if (written == codec::GuardedWrite::Written || written == codec::GuardedWrite::NotPutBack)
        modified_ = false;
    return written;
}

bool makeSettingsFolder(const QString& folder)
{
    // A relative folder is made absolute first; an empty one is passed on as it is.
    const FolderVerdict verdict = openSettingsFolder(folder.isEmpty() ? folder : QDir(folder).absolutePath(), true).verdict;
    return verdict != FolderVerdict::Absent && verdict != FolderVerdict::Unusable;
}

}  // namespace record_library
