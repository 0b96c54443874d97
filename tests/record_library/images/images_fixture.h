#pragma once
// A fresh record library per test, a private settings folder, a recorder for reported errors, and
// loading the shared files.

#include "record_library/model/record_library.h"
#include "support/test_support.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace record_library::testing_support {

class ImagesTest : public ::testing::Test {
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

    static std::filesystem::path ansiFile(const std::string& name) { return test_support::testdata_dir() / "ansi" / name; }

    // Loads a shared file and forgets the messages of the parse.
    void loadShared(const std::string& name)
    {
        file_bytes = test_support::read_file(ansiFile(name));
        ASSERT_EQ(loadNistBuffer(file_bytes), 1) << name;
        errors.clear();
    }

    void loadBuilt(const std::vector<std::uint8_t>& bytes)
    {
        file_bytes = bytes;
        ASSERT_EQ(loadNistBuffer(file_bytes), 1);
        errors.clear();
    }

    static std::vector<std::string> sharedFiles()
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(test_support::testdata_dir() / "ansi"))
            if (entry.path().extension() == ".an2")
                names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    test_support::ScopedConfigHome config_home;
    QStringList errors;
    std::vector<std::uint8_t> file_bytes;
};

}  // namespace record_library::testing_support
