/*
 * Reads every file in the test data's ansi directory through the library fixture and expects each
 * to load with result 1, no reported errors and a Type-1 record present.
 */
#include "library_fixture.h"

namespace record_library::testing {
namespace {

using SharedFiles = LibraryTest;

TEST_F(SharedFiles, EveryFileLoadsWithoutReportedErrors)
{
    for (const auto& entry : std::filesystem::directory_iterator(test_support::testdata_dir() / "ansi")) {
        // Cleared for each file, so that any message belongs to the path being read.
        errors.clear();
        EXPECT_EQ(loadBytes(test_support::read_file(entry.path())), 1) << entry.path();
        EXPECT_TRUE(errors.isEmpty()) << entry.path() << ": " << errors.join(" | ").toStdString();
        EXPECT_EQ(library().record_present[1], 1) << entry.path();
    }
}

}  // namespace
}  // namespace record_library::testing
