// A second library state beside the loaded transaction: what it takes from the library's state,
// the swap that leaves the loaded transaction and its records where they were, and errors routed
// to another sink for a while.

#include "library_fixture.h"

namespace record_library::testing {
namespace {

class LibraryStateSwap : public LibraryTest {
protected:
    // Reads sample files from the ansi folder of the test data.
    static std::vector<std::uint8_t> shared(const char* name)
    {
        return test_support::read_file(test_support::testdata_dir() / "ansi" / name);
    }
};

// The settings are changed and a file is loaded before the sibling is made. The sibling must take
// the Type-1 field count, its grid, the Type-2 naming mode and the names filled for that mode. It
// takes no buffer, and it takes export flags from their initial values rather than the changed
// ones, so flag 4 is still set.
TEST_F(LibraryStateSwap, ASiblingHoldsNoFileAndTakesTheSettingsAndTheType2Naming)
{
    library().type1_record_number_of_fields = 12;
    library().type2_field_names_mode = 2;
    fillType2FieldNames(2);
    library().export_record_type.set(4, false);
    ASSERT_EQ(loadBytes(shared("type-5.an2")), 1);

    const RecordLibrary sibling = siblingLibraryState();
    EXPECT_TRUE(sibling.library_initialised);
    EXPECT_EQ(sibling.buffer_length, 0);
    EXPECT_EQ(sibling.show_error_messages, 1);
    EXPECT_EQ(sibling.viewer_ini_path, library().viewer_ini_path);
    EXPECT_EQ(sibling.type1_record_number_of_fields, 12);
    EXPECT_EQ(sibling.type1_field_grid.rowCount(), 12);
    EXPECT_EQ(sibling.type2_field_names_mode, 2);
    EXPECT_EQ(sibling.type2_field_names_grid.code(2), library().type2_field_names_grid.code(2));
    EXPECT_TRUE(sibling.export_record_type[4]) << "export flags start as the library's initial ones";
    EXPECT_FALSE(sibling.export_record_type[18]);
    // Making the sibling must not disturb the Type-5 record already loaded.
    EXPECT_EQ(recordListCount(5), 1) << "the library's own state is untouched";
}

TEST_F(LibraryStateSwap, TheLoadedTransactionAndItsRecordsStayWhereTheyWere)
{
    const std::vector<std::uint8_t> mainFile = shared("type-4-slaps.an2");
    ASSERT_EQ(loadBytes(mainFile), 1);
    // Addresses of the first record, the buffer bytes and the image data are taken before the
    // swap. Matching them afterwards shows that the state came back as the same objects, not as
    // rebuilt copies.
    const Record* firstFinger = recordAt(4, 0);
    const std::uint8_t* bufferBytes = library().buffer.data();
    const auto* fingerImage = static_cast<const ImageRecord*>(firstFinger)->image_data;

    RecordLibrary other = siblingLibraryState();
    {
        // While swapped lives, library() is other: it starts empty, and a load fills other rather
        // than the main state.
        const ScopedLibraryState swapped(other);
        EXPECT_EQ(library().buffer_length, 0);
        EXPECT_EQ(recordListCount(4), 0);
        ASSERT_EQ(loadBytes(shared("type-14-tip-eji-wsq.an2")), 1);
        EXPECT_EQ(recordListCount(14), 5);
    }
    // Once the scope ends, the main buffer, records and image pointers are back, and the Type-14
    // records stay only in other.
    EXPECT_EQ(library().buffer_length, static_cast<std::int64_t>(mainFile.size()));
    EXPECT_TRUE(std::equal(mainFile.begin(), mainFile.end(), library().buffer.begin()));
    EXPECT_EQ(library().buffer.data(), bufferBytes);
    EXPECT_EQ(recordAt(4, 0), firstFinger);
    EXPECT_EQ(static_cast<const ImageRecord*>(recordAt(4, 0))->image_data, fingerImage);
    EXPECT_EQ(recordListCount(14), 0);
    // The other state keeps what was loaded into it.
    EXPECT_EQ(other.list_type14_variable_resolution_tenprint_fingerprint_image.size(), 5u);
}

TEST_F(LibraryStateSwap, ErrorsGoToTheScopedSinkAndThenBack)
{
    QStringList collected;
    {
        // The scoped sink takes the fixture's place only for this block. Afterwards messages reach
        // the fixture's errors list again.
        const ScopedLibraryErrorSink collect([&collected](const QString& text) { collected.append(text); });
        showLibraryError(QStringLiteral("first"));
    }
    showLibraryError(QStringLiteral("second"));
    EXPECT_EQ(collected, QStringList{"first"});
    EXPECT_EQ(errors, QStringList{"second"});
}

}  // namespace
}  // namespace record_library::testing
