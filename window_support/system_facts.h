#pragma once
// Build and system facts for the About pages of both windows, taken from Linux: the distribution
// and kernel, the available memory, and the date and time this build was compiled.

#include <QLocale>
#include <QString>

#include <optional>

namespace window_support {

// The release of the program, as the About pages and the update check name it.
QString productVersion();
// The publisher's web site: named on the About pages, and the default base of the update server
// and of the download pages.
inline constexpr char kPublisherSite[] = "https://www.marlivox.com";
QString publisherWebSite();

// "MemAvailable" of a /proc/meminfo text, in bytes; nothing when the line is missing or unreadable.
std::optional<qint64> memAvailableFromMeminfo(const QByteArray& meminfo);
// The memory the system can still give to programs, in bytes; nothing when it cannot be read.
std::optional<qint64> availableMemoryBytes();
// "Available memory: " + whole MiB with the locale's thousands separators + " Mb"; "unknown" in
// place of the figure when it could not be read.
QString availableMemoryLine(std::optional<qint64> bytes, const QLocale& locale = QLocale());

// "Operating system: " + distribution + " (Kernel: " + kernel type and release + ", " + CPU
// architecture + ", 64-bit Edition)" (or 32-bit).
QString operatingSystemLine();

// The compiler's __DATE__ ("Mmm dd yyyy") and __TIME__ ("hh:mm:ss") as "yyyy/MM/dd" and "hh:mm".
// Empty texts when they do not parse.
QString buildDateText(const char* compilerDate);
QString buildTimeText(const char* compilerTime);

// `program` + " compiled for Linux " + architecture + ", compilation date: " + date + ", time: " + hh:mm,
// with the date and time of this build.
QString compiledForLine(const QString& program);

}  // namespace window_support
