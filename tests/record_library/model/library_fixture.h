#pragma once
// A fresh record library per test, a private settings folder, and a recorder for reported errors.

#include "record_library/model/record_library.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

// Readable failure output for Qt strings.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QByteArray& bytes, std::ostream* out) { *out << '"' << bytes.toStdString() << '"'; }

namespace record_library::testing {

class LibraryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetRecordLibrary();
        setLibraryErrorSink([this](const QString& text) { errors.append(text); });
        initRecordLibrary();
    }
    void TearDown() override
    {
        setLibraryErrorSink(nullptr);
        resetRecordLibrary();
    }

    // Loads bytes given as text (separators spelled as \x1c etc.).
    std::int32_t loadText(const std::string& text)
    {
        return loadNistBuffer(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    }
    std::int32_t loadBytes(const std::vector<std::uint8_t>& bytes) { return loadNistBuffer(bytes); }

    // Puts bytes in the buffer without parsing (for the readers and primitives).
    void setBuffer(const std::string& text)
    {
        replaceBuffer(std::vector<std::uint8_t>(text.begin(), text.end()));
        library().position_in_buffer = 0;
    }

    test_support::ScopedConfigHome config_home;
    QStringList errors;
};

// A tagged record built from (tag, value) pairs with a correct LEN as its first field.
std::string taggedRecord(int type, const std::vector<std::pair<int, std::string>>& fields);
// A Type-1 record with the given CNT entries (type, idc) and a correct LEN.
std::string type1Record(const std::vector<std::pair<int, int>>& entries);

}  // namespace record_library::testing
