#pragma once
// A fresh record library per test with a recorder for reported messages, and the checks every
// editing test makes: after a successful edit the invariants hold; after a refusal the loaded bytes
// are unchanged and the last message is the expected one.

#include "record_library/editing/record_editing.h"
#include "record_library/model/record_library.h"
#include "support/test_support.h"
#include "transaction_invariants.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace editing_test {

inline constexpr char FS = '\x1c';
inline constexpr char GS = '\x1d';
inline constexpr char RS = '\x1e';
inline constexpr char US = '\x1f';

class EditingTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    void loadText(const std::string& text);
    void loadFile(const std::string& name);  // from the shared ansi folder
    std::string text() const;                // the loaded bytes
    std::vector<std::uint8_t> bytes() const;

    // The invariants and a silent fresh parse; the loaded file stays loaded.
    void expectSound();
    // Runs the edit, expects the result, unchanged bytes and the exact last message.
    void expectRefused(const std::function<std::int32_t()>& edit, std::int32_t expected_result,
                       const QString& expected_message);

    test_support::ScopedConfigHome config_home;
    QStringList messages;
};

// A test name made of a shared file's name.
std::string fileTestName(const ::testing::TestParamInfo<std::string>& info);

// A tagged record from (field, value) pairs with a correct LEN in front.
std::string taggedRecord(int type, const std::vector<std::pair<int, std::string>>& fields);
// The default Type-1 record of a new transaction (three-digit tags), dated 20260101, with the
// given content field entries appended.
std::string type1Record(const std::vector<std::pair<int, int>>& entries, bool two_digit_tags = false);

}  // namespace editing_test
