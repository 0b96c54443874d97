/*
 * Tests `open_folder_beneath` and `entry_identity` against a temporary output tree seeded with
 * symlinks, a plain file and a FIFO. The fixture builds the tree and opens a descriptor on its
 * root. Each case walks a relative path from that descriptor, sometimes making levels as it goes.
 * It then checks the refusal kind, the level count and whether the folder reached has the same
 * device and inode that `stat` reports for the ordinary path. Afterwards the test checks that
 * nothing outside the tree was created or altered and that every link and the FIFO are still in
 * place.
 */
#include "codec/files/folder_entries.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// An output tree holding what a user or an earlier run may have left: links to a folder, a file
// and a missing name outside it, a file and a FIFO where folders would go, and a real subfolder.
class FolderBeneath : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(outside());
        fs::create_directories(root() / "real" / "kept");
        test_support::write_file(outside() / "victim.txt", {'v'});
        fs::create_directory_symlink(outside(), root() / "to-folder");
        fs::create_symlink(outside() / "victim.txt", root() / "to-file");
        fs::create_symlink(outside() / "missing", root() / "to-missing");
        // A link one level down, inside a real folder, so a refusal can be seen at an index other
        // than zero.
        fs::create_directory_symlink(outside(), root() / "real" / "inner-link");
        test_support::write_file(root() / "plain", {'p'});
        // ASSERT inside SetUp stops the test if the FIFO cannot be made, so no case runs against a
        // partial tree.
        ASSERT_EQ(::mkfifo((root() / "fifo").c_str(), 0600), 0);
        // O_PATH opens the root only as an anchor for lookups relative to it, and O_DIRECTORY
        // makes the open fail unless the root is a folder, which the next assertion catches.
        descriptor_ = codec::Descriptor(::open(root().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        ASSERT_TRUE(descriptor_.isOpen());
    }
    fs::path root() const { return temp_.path() / "out"; }
    fs::path outside() const { return temp_.path() / "outside"; }

    test_support::TempDir temp_;
    codec::Descriptor descriptor_;
};

TEST_F(FolderBeneath, MakesAndEntersFoldersAndRefusesWhatIsNoFolderWithoutFollowingIt)
{
    using codec::FolderRefusal;
    struct Case {
        const char* relative;
        bool make;
        FolderRefusal refusal;
        std::size_t levels;  // entered, or the refused level's index
        // Whether the call had to create any level; "real/kept" already exists and so stays false
        // even with make set. It is checked only for cases that succeed.
        bool made;
    } cases[] = {
        {"", false, FolderRefusal::None, 0, false},
        {"real", false, FolderRefusal::None, 1, false},
        {"real/kept", true, FolderRefusal::None, 2, false},
        {"new/deeper/last", true, FolderRefusal::None, 3, true},
        {"real/fresh", true, FolderRefusal::None, 2, true},
        {"absent", false, FolderRefusal::Missing, 0, false},
        {"to-folder", true, FolderRefusal::Link, 0, false},
        {"to-folder/made-outside", true, FolderRefusal::Link, 0, false},
        {"to-file", true, FolderRefusal::Link, 0, false},
        {"to-missing", true, FolderRefusal::Link, 0, false},
        {"real/inner-link/x", true, FolderRefusal::Link, 1, false},
        {"plain", true, FolderRefusal::NotFolder, 0, false},
        {"fifo/x", true, FolderRefusal::NotFolder, 0, false},
        {"..", true, FolderRefusal::BadName, 0, false},
        {"real/../../escape", true, FolderRefusal::BadName, 1, false},
        {"real//kept", true, FolderRefusal::BadName, 1, false},
        {"./real", true, FolderRefusal::BadName, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.relative);
        // On success `levels` counts the components entered. On refusal it is the failing
        // component's index, so "real/inner-link/x" gives 1 because "real" was entered first.
        const codec::FolderOpen opened = codec::open_folder_beneath(descriptor_.get(), c.relative, c.make);
        EXPECT_EQ(opened.refusal, c.refusal);
        EXPECT_EQ(opened.levels, c.levels);
        EXPECT_EQ(opened.folder.isOpen(), c.refusal == FolderRefusal::None);
        if (c.refusal == FolderRefusal::None) {
            EXPECT_EQ(opened.made, c.made);
            struct stat there {};
            // `stat` resolves the ordinary path. The successful cases hold no links, so it names
            // the same folder the descriptor reached.
            ASSERT_EQ(::stat((root() / c.relative).c_str(), &there), 0);
            codec::EntryIdentity identity;
            ASSERT_TRUE(codec::entry_identity(opened.folder.get(), identity));
            EXPECT_EQ(identity, (codec::EntryIdentity{there.st_dev, there.st_ino}));
        }
    }
    // Nothing was made or changed outside, and the links are still links.
    EXPECT_EQ(std::distance(fs::directory_iterator(outside()), fs::directory_iterator()), 1);
    EXPECT_EQ(test_support::read_file(outside() / "victim.txt"), std::vector<std::uint8_t>{'v'});
    // If ".." were honoured, "real/../../escape" would resolve to a sibling of the output tree; it
    // must not exist.
    EXPECT_FALSE(fs::exists(temp_.path() / "escape"));
    for (const char* link : {"to-folder", "to-file", "to-missing"})
        EXPECT_TRUE(fs::is_symlink(root() / link)) << link;
    EXPECT_TRUE(fs::is_fifo(root() / "fifo"));
}

TEST_F(FolderBeneath, AFolderHasOneIdentityWhateverLeadsToIt)
{
    const codec::Descriptor direct(::open(outside().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    // A plain `open` without O_NOFOLLOW follows the link, so this descriptor and `direct` refer to
    // the same folder.
    const codec::Descriptor throughLink(::open((root() / "to-folder").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    codec::EntryIdentity a, b, other;
    ASSERT_TRUE(codec::entry_identity(direct.get(), a));
    ASSERT_TRUE(codec::entry_identity(throughLink.get(), b));
    ASSERT_TRUE(codec::entry_identity(descriptor_.get(), other));
    EXPECT_EQ(a, b);
    EXPECT_NE(a, other);
}

}  // namespace
