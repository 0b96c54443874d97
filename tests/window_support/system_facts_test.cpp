// The About pages' build and system lines.

#include "window_support/system_facts.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

namespace {

TEST(SystemFacts, AvailableMemoryFromMeminfo)
{
    struct Case {
        const char* text;
        std::optional<qint64> bytes;
    };
    for (const Case& c : {
             Case{"MemTotal:       16384000 kB\nMemFree:  1 kB\nMemAvailable:    8388608 kB\n", qint64{8388608} << 10},
             Case{"MemAvailable: 0 kB\n", 0},
             Case{"MemTotal: 5 kB\n", std::nullopt},
             Case{"MemAvailable: lots kB\n", std::nullopt},
             Case{"MemAvailable: 12 MB\n", std::nullopt},
             Case{"MemAvailable: 99999999999999999999 kB\n", std::nullopt},
         }) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(window_support::memAvailableFromMeminfo(QByteArray(c.text)), c.bytes);
    }
    EXPECT_TRUE(window_support::availableMemoryBytes().has_value());  // this machine's /proc/meminfo
}

TEST(SystemFacts, MemoryLineInWholeMebibytesWithoutOffset)
{
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    EXPECT_EQ(window_support::availableMemoryLine(qint64{12345} << 20, english), QStringLiteral("Available memory: 12,345 Mb"));
    // Just under a mebibyte more still counts as the whole one below.
    EXPECT_EQ(window_support::availableMemoryLine((qint64{2} << 20) - 1, english), QStringLiteral("Available memory: 1 Mb"));
    EXPECT_EQ(window_support::availableMemoryLine(0, english), QStringLiteral("Available memory: 0 Mb"));
    EXPECT_EQ(window_support::availableMemoryLine(std::nullopt, english), QStringLiteral("Available memory: unknown Mb"));
}

TEST(SystemFacts, BuildDateAndTimeTexts)
{
    EXPECT_EQ(window_support::buildDateText("Mar 23 2024"), QStringLiteral("2024/03/23"));
    EXPECT_EQ(window_support::buildDateText("Dec  4 2026"), QStringLiteral("2026/12/04"));
    EXPECT_EQ(window_support::buildDateText("??? ?? ????"), QString());
    EXPECT_EQ(window_support::buildTimeText("18:39:07"), QStringLiteral("18:39"));
    EXPECT_EQ(window_support::buildTimeText("07:05:59"), QStringLiteral("07:05"));
    EXPECT_EQ(window_support::buildTimeText("??:??:??"), QString());
}

TEST(SystemFacts, LinesNameLinuxAndThisBuild)
{
    const QString compiled = window_support::compiledForLine(QStringLiteral("Glimmerset"));
    EXPECT_TRUE(compiled.startsWith(QStringLiteral("Glimmerset compiled for Linux "))) << compiled.toStdString();
    EXPECT_TRUE(compiled.contains(QRegularExpression(QStringLiteral(", compilation date: \\d{4}/\\d\\d/\\d\\d, time: \\d\\d:\\d\\d$"))))
        << compiled.toStdString();
    const QString system = window_support::operatingSystemLine();
    EXPECT_TRUE(system.startsWith(QStringLiteral("Operating system: "))) << system.toStdString();
    EXPECT_TRUE(system.contains(QStringLiteral("(Kernel: linux "))) << system.toStdString();
    EXPECT_TRUE(system.endsWith(QStringLiteral("-bit Edition)"))) << system.toStdString();
}

}  // namespace
