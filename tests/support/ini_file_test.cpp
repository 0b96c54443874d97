/*
 * Gives the fixture its file access: every call rebuilds the path from the temporary folder and
 * file name, a failed open or short write fails the test, and an unopenable file reads as empty.
 */
#include "ini_file_test.h"

#include <QFile>

namespace test_support {

QString IniFileTest::iniPath() const { return QString::fromStdString((dir_.path() / fileName_).string()); }

void IniFileTest::writeIni(const QByteArray& text) const
{
    QFile file(iniPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << iniPath().toStdString();
    ASSERT_EQ(file.write(text), text.size());
}

QByteArray IniFileTest::readIni() const
{
    QFile file(iniPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace test_support
