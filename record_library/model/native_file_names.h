#pragma once
// File names between the system and the program. The system's names are bytes, and on this
// platform they need not be UTF-8 (archives from older systems hold Latin-1 names); the program
// keeps names as QString. Each byte that is not part of valid UTF-8 becomes one lone surrogate
// U+DC80..U+DCFF (the surrogate escape), so that every name goes back to the system as the bytes
// it came as. Qt's own conversions (QFile::encodeName, QDir, QCoreApplication::arguments) lose
// such bytes: names the system gave go to it through nativeFileName only.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace record_library {

// The system's bytes as a name; valid UTF-8 as its text, any other byte escaped.
QString fileNameFromNative(QByteArrayView bytes);
// The name as the system's bytes: escaped bytes as themselves, the rest as UTF-8.
QByteArray nativeFileName(const QString& name);
// The name as shown to the user: an escaped byte as U+FFFD.
QString shownFileName(const QString& name);
// The name as a list of files shows it, where two names must never look alike: an escaped byte as
// "\xHH" (two upper-case hex digits), and a backslash that would otherwise read as the start of
// such an escape (one followed by 'x', by another backslash or by an escaped byte) doubled.
QString distinctFileName(const QString& name);

// Whether anything stands at the name (a dangling link too), by the system's bytes of the name.
bool fileNameTaken(const QString& path);

// Makes the folder and those above it that are missing, by the system's bytes of the name: true
// also when it is there already (as QDir::mkpath, which would make another name of a non-UTF-8 one).
// On failure `reason`, when given, receives the system's words.
bool makeFolderPath(const QString& path, QString* reason = nullptr);

// The first program argument as a file name (empty when there is none), from argv as the system
// gave it.
QString commandLineFileName(int argc, const char* const* argv);

}  // namespace record_library
