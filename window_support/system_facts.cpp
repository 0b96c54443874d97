/*
 * Gathers the facts the About pages show: a fixed release, the publisher site, available memory
 * parsed from /proc/meminfo, the distribution and kernel from QSysInfo, and this source file's
 * compile date and time, reformatted. The line builders are independent of each other.
 */
#include "window_support/system_facts.h"

#include <QDate>
#include <QFile>
#include <QSysInfo>
#include <QTime>

#include <limits>

namespace window_support {

QString productVersion() { return QStringLiteral("5.3"); }

QString publisherWebSite() { return QString::fromLatin1(kPublisherSite); }

std::optional<qint64> memAvailableFromMeminfo(const QByteArray& meminfo)
{
    for (const QByteArray& line : meminfo.split('\n')) {
        if (!line.startsWith("MemAvailable:"))
            continue;
        // Thirteen characters are the label's length, so "MemAvailable:   8123456 kB" gives the
        // words 8123456 and kB; only the first such line counts.
        const QList<QByteArray> words = line.mid(13).simplified().split(' ');
        bool ok = false;
        const qint64 value = words.value(0).toLongLong(&ok);
        if (!ok || value < 0)
            return std::nullopt;
        const QByteArray unit = words.value(1).toLower();
        // The unit is lowercased above, so "kB" matches here. Kilobytes become bytes by a shift of
        // 10 (8123456 kB is 8318418944 bytes), refused when the shift would overflow; a line with
        // no unit is taken as bytes, and any other unit as unreadable.
        if (unit == "kb")
            return value > (std::numeric_limits<qint64>::max() >> 10) ? std::nullopt : std::optional(value << 10);
        return unit.isEmpty() ? std::optional(value) : std::nullopt;
    }
    return std::nullopt;
}

std::optional<qint64> availableMemoryBytes()
{
    QFile file(QStringLiteral("/proc/meminfo"));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // /proc files report size 0, so read to the end rather than by size.
    return memAvailableFromMeminfo(file.readAll());
}

QString availableMemoryLine(std::optional<qint64> bytes, const QLocale& locale)
{
    // A shift of 20 keeps whole MiB and drops the rest, so 8318418944 bytes show as 7,933 in a US
    // English locale.
    const QString figure = bytes ? locale.toString(*bytes >> 20) : QStringLiteral("unknown");
    return QStringLiteral("Available memory: ") + figure + QStringLiteral(" Mb");
}

QString operatingSystemLine()
{
    // WordSize is the pointer width this program was built for, not the kernel's.
    const QString edition = QSysInfo::WordSize == 64 ? QStringLiteral("64-bit Edition") : QStringLiteral("32-bit Edition");
    return QStringLiteral("Operating system: %1 (Kernel: %2 %3, %4, %5)")
        .arg(QSysInfo::prettyProductName(), QSysInfo::kernelType(), QSysInfo::kernelVersion(),
             QSysInfo::currentCpuArchitecture(), edition);
}

QString buildDateText(const char* compilerDate)
{
    // __DATE__ pads single-digit days with a blank: "Dec  4 2026".
    const QString text = QString::fromLatin1(compilerDate).simplified();
    // The C locale reads English month abbreviations whatever the user's locale.
    const QDate date = QLocale::c().toDate(text, QStringLiteral("MMM d yyyy"));
    return date.isValid() ? date.toString(QStringLiteral("yyyy/MM/dd")) : QString();
}

QString buildTimeText(const char* compilerTime)
{
    const QTime time = QTime::fromString(QString::fromLatin1(compilerTime), QStringLiteral("hh:mm:ss"));
    return time.isValid() ? time.toString(QStringLiteral("hh:mm")) : QString();
}

QString compiledForLine(const QString& program)
{
    return program + QStringLiteral(" compiled for Linux ") + QSysInfo::buildCpuArchitecture() +
           QStringLiteral(", compilation date: ") + buildDateText(__DATE__) + QStringLiteral(", time: ") +
           buildTimeText(__TIME__);
}

}  // namespace window_support
