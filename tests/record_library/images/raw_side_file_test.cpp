/*
 * Tests the side text file read beside a raw data file: its name is the data path with the last
 * extension of the file name replaced by ".txt", and its first three lines start with the
 * compression, width and height. Each test gets its own temporary folder, writes side files there,
 * and reads them through the data file's name. A rejected side file must leave the output
 * untouched, which the tests check by filling it with 7s first. Further tests cover the writer's
 * exact bytes, write failures and the reset of the shared raw image work values.
 */
#include "record_library/images/raw_side_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using record_library::RawSideFile;
using record_library::SideFileStatus;

// Each test gets a fresh QTemporaryDir, so names such as "sig.txt" can be reused freely between
// tests.
class RawSideFileTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return dir.filePath(name); }
    // WriteOnly truncates, so a loop can rewrite the same side file for every case; a failed open
    // ends only this helper, and the read that follows then fails instead.
    void put(const QString& name, const QByteArray& bytes) const
    {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QTemporaryDir dir;
};

// Only the last extension of the final path part is replaced, whatever its case. A data name
// ending in ".txt" in any case gives an empty name, meaning there is no side file.
TEST(RawSideFileName, ReplacesTheLastExtensionInTheNameOnly)
{
    struct Case {
        const char* data;
        const char* side;
    };
    const Case cases[] = {
        {"/d/sig.bin", "/d/sig.txt"},
        {"/d/sig.tar.bin", "/d/sig.tar.txt"},
        {"/d/sig", "/d/sig.txt"},
        {"/d.x/sig", "/d.x/sig.txt"},  // a dot in a folder name is not an extension
        {"/d/sig.BIN", "/d/sig.txt"},
        {"/d/sig.txt", ""},            // a ".txt" data file has no side file
        {"/d/sig.TXT", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(record_library::sideFileName(QString::fromUtf8(c.data)), QString::fromUtf8(c.side)) << c.data;
}

TEST_F(RawSideFileTest, ReadsTheLeadingIntegerOfEachLine)
{
    struct Case {
        const char* name;
        QByteArray text;
        SideFileStatus status;
        RawSideFile values;
    };
    // A file is valid when its compression is 0 or 1 and its width and height are 1 to 65535; text
    // after a number and lines after the third are ignored. 18446744073709551917 is 2^64 + 301, so
    // a parse that wrapped modulo 2^64 would accept it as width 301.
    const Case cases[] = {
        {"CR LF", "1\r\n300\r\n120\r\n", SideFileStatus::Valid, {1, 300, 120}},
        {"LF, no final break", "0\n13\n2", SideFileStatus::Valid, {0, 13, 2}},
        {"rest of a line ignored", "1 Group 4\n300 px\n120\tpx\nmore\n", SideFileStatus::Valid, {1, 300, 120}},
        {"leading blanks", "  0\r\n 8\r\n\t1\r\n", SideFileStatus::Valid, {0, 8, 1}},
        {"largest size", "0\n65535\n65535\n", SideFileStatus::Valid, {0, 65535, 65535}},
        {"two lines", "1\n300\n", SideFileStatus::Invalid, {}},
        {"empty", "", SideFileStatus::Invalid, {}},
        {"no number", "one\n300\n120\n", SideFileStatus::Invalid, {}},
        {"compression 2", "2\n300\n120\n", SideFileStatus::Invalid, {}},
        {"compression -1", "-1\n300\n120\n", SideFileStatus::Invalid, {}},
        {"width 0", "0\n0\n120\n", SideFileStatus::Invalid, {}},
        {"height 65536", "0\n300\n65536\n", SideFileStatus::Invalid, {}},
        {"huge width does not wrap", "0\n18446744073709551917\n120\n", SideFileStatus::Invalid, {}},
        {"negative height", "0\n300\n-120\n", SideFileStatus::Invalid, {}},
    };
    for (const Case& c : cases) {
        put(QStringLiteral("sig.txt"), c.text);
        // Filled with 7s so that a failed read that still wrote some fields would be seen.
        RawSideFile out{7, 7, 7};
        EXPECT_EQ(record_library::readRawSideFile(path(QStringLiteral("sig.bin")), out), c.status) << c.name;
        const RawSideFile expected = c.status == SideFileStatus::Valid ? c.values : RawSideFile{7, 7, 7};
        EXPECT_EQ(out.compression, expected.compression) << c.name;
        EXPECT_EQ(out.width, expected.width) << c.name;
        EXPECT_EQ(out.height, expected.height) << c.name;
    }
}

TEST_F(RawSideFileTest, MissingSideFileAndTextDataFile)
{
    RawSideFile out;
    // Both cases give Missing: no file at the side name, and a ".txt" data path that has no side
    // name.
    EXPECT_EQ(record_library::readRawSideFile(path(QStringLiteral("none.bin")), out), SideFileStatus::Missing);
    put(QStringLiteral("x.txt"), "1\n300\n120\n");
    EXPECT_EQ(record_library::readRawSideFile(path(QStringLiteral("x.txt")), out), SideFileStatus::Missing);
}

// Something at the side file's name that is no regular file is not waited on (a pipe nobody writes
// to would never give its lines) but taken as a side file that cannot be read. So is a side file
// too long to be one.
TEST_F(RawSideFileTest, APipeOrFolderAtTheNameIsNoSideFile)
{
    ASSERT_EQ(mkfifo(path(QStringLiteral("pipe.txt")).toUtf8().constData(), 0600), 0);
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.txt")));
    // The first three lines are valid, yet 64 KiB of blanks after them make the file too long, so
    // the size check must come before parsing.
    put(QStringLiteral("long.txt"), QByteArray("0\n8\n1\n") + QByteArray(64 * 1024, ' '));
    for (const char* data : {"pipe.bin", "folder.bin", "long.bin"}) {
        RawSideFile out{7, 7, 7};
        EXPECT_EQ(record_library::readRawSideFile(path(QString::fromLatin1(data)), out), SideFileStatus::Invalid)
            << data;
        EXPECT_EQ(out.width, 7) << data;
    }
}

TEST_F(RawSideFileTest, WriterAndReaderRoundTrip)
{
    // The writer ends every number, the last one included, with CR LF, and the reader must accept
    // exactly what it writes.
    for (const RawSideFile values : {RawSideFile{0, 13, 2}, RawSideFile{1, 300, 120}}) {
        ASSERT_TRUE(record_library::writeRawSideFile(path(QStringLiteral("sig.bin")), values));
        QFile written(path(QStringLiteral("sig.txt")));
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        EXPECT_EQ(written.readAll(), QByteArray::number(values.compression) + "\r\n" +
                                         QByteArray::number(values.width) + "\r\n" +
                                         QByteArray::number(values.height) + "\r\n");
        RawSideFile back;
        ASSERT_EQ(record_library::readRawSideFile(path(QStringLiteral("sig.bin")), back), SideFileStatus::Valid);
        EXPECT_EQ(back.compression, values.compression);
        EXPECT_EQ(back.width, values.width);
        EXPECT_EQ(back.height, values.height);
    }
}

TEST_F(RawSideFileTest, WriteFailuresAreReported)
{
    // A ".txt" data path has no side file name, and a missing folder makes the open fail; both
    // must return false.
    EXPECT_FALSE(record_library::writeRawSideFile(path(QStringLiteral("x.txt")), {0, 1, 1}));
    EXPECT_FALSE(record_library::writeRawSideFile(path(QStringLiteral("no/such/folder/sig.bin")), {0, 1, 1}));
}

TEST(RawImageWork, ResetGivesTheStartValues)
{
    // The shared work values are set away from their start values first, so each field the reset
    // leaves alone fails its check.
    record_library::rawImageWork() = {false, 4560, 99};
    record_library::resetRawImageWork();
    EXPECT_TRUE(record_library::rawImageWork().DetectCompression);
    EXPECT_EQ(record_library::rawImageWork().PaddedPixelCount, 0);
    EXPECT_EQ(record_library::rawImageWork().Type8DataLength, 0);
}

}  // namespace
