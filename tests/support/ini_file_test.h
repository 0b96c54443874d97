#pragma once
// A test with one INI file in a fresh temporary folder: the test writes the file's text, runs the
// code under test on iniPath() and compares the bytes it left there.

#include "test_support.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include <string>
#include <utility>

namespace test_support {

class IniFileTest : public ::testing::Test {
protected:
    explicit IniFileTest(std::string fileName = "settings.ini") : fileName_(std::move(fileName)) {}

    QString iniPath() const;
    // Fails the test when the file cannot be written.
    void writeIni(const QByteArray& text) const;
    // Empty when there is no file.
    QByteArray readIni() const;

private:
    TempDir dir_;
    std::string fileName_;
};

}  // namespace test_support
