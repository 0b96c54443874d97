// Every writer of the program, put over an existing file: the new file keeps the permission bits of
// the user's own file but never set-user-ID, set-group-ID or sticky, and in place of another
// user's file it gets what a new file gets; it is the user's own either way.

#include "viewer_fixture.h"

#include "dialogs/batch_extraction.h"
#include "image_viewer/batch_converter.h"
#include "image_viewer/image_formats.h"
#include "image_viewer/image_saving.h"

#include "record_library/images/folder_export.h"
#include "record_library/model/ini_file.h"
#include "record_library/model/library_state.h"
#include "record_library/model/new_transaction.h"
#include "record_library/model/parser.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

QString qpath(const fs::path& path) { return QString::fromStdString(path.string()); }

std::shared_ptr<const codec::Descriptor> openFolder(const fs::path& folder)
{
    return std::make_shared<const codec::Descriptor>(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

class ReplacedFileModes : public ViewerTest {
public:
    struct Writer {
        const char* name;
        std::vector<const char*> targets;  // in `out`; the first may be the only one
        std::function<void(const fs::path& out)> write;
        mode_t withheld = 0;
    };

    fs::path transaction() const { return test_support::testdata_dir() / "ansi" / "type-8-sig.an2"; }

    // A small picture: the modes are the point, not the pixels.
    static QImage picture() { return QImage(shared("wsq/fp-1.png")).copy(0, 0, 48, 32); }

    fs::path pictureFile()
    {
        const fs::path input = temp.path() / "input" / "p.png";
        if (!fs::exists(input)) {
            fs::create_directories(input.parent_path());
            EXPECT_TRUE(picture().save(qpath(input)));
        }
        return input;
    }

    void convert(const fs::path& out, const char* outputName, int code)
    {
        window_support::BatchItem item;
        item.inputPath = qpath(pictureFile());
        item.relativePath = QStringLiteral("p.png");
        item.outputPath = qpath(out / outputName);
        item.outputRelativePath = QString::fromLatin1(outputName);
        item.outputFolder = openFolder(out);
        image_viewer::ConversionOptions options;
        options.code = code;
        EXPECT_EQ(image_viewer::convertImageFile(item, options), QStringList());
    }

    std::vector<Writer> writers()
    {
        const QImage picture = ReplacedFileModes::picture();
        return {
            {"save", {"t.an2"},
             [this](const fs::path& out) {
                 ASSERT_EQ(record_library::readNistFile(qpath(transaction())), 1);
                 EXPECT_EQ(record_library::saveNistFile(qpath(out / "t.an2")), 1);
             }},
            {"export", {"type1.txt"},
             [this](const fs::path& out) {
                 ASSERT_EQ(record_library::readNistFile(qpath(transaction())), 1);
                 record_library::exportAllRecordsToFolder(qpath(out));
             }},
            {"batch extraction", {"x/type1.txt"},
             [this](const fs::path& out) {
                 dialogs::BatchExtraction extraction;
                 window_support::BatchItem item;
                 item.inputPath = qpath(transaction());
                 item.outputPath = qpath(out / "x");
                 item.outputRelativePath = QStringLiteral("x");
                 item.outputFolder = openFolder(out);
                 EXPECT_EQ(extraction.extractFile(item), QStringList());
                 extraction.endRun();
             }},
            {"converter", {"a.pgm"}, [this](const fs::path& out) { convert(out, "a.pgm", image_viewer::kSavePgm); }},
            {"converter to Type-8", {"a.bin", "a.txt"},
             [this](const fs::path& out) { convert(out, "a.bin", image_viewer::kSaveType8Packed); }},
            {"viewer save", {"v.png"},
             [picture](const fs::path& out) {
                 EXPECT_TRUE(image_viewer::saveImageFile(picture, qpath(out / "v.png"), image_viewer::kSavePng, false).written);
             }},
            {"viewer Type-8 save", {"v.bin", "v.txt"},
             [picture](const fs::path& out) {
                 EXPECT_TRUE(
                     image_viewer::saveImageFile(picture, qpath(out / "v.bin"), image_viewer::kSaveType8Packed, false)
                         .written);
             }},
            {"settings", {"s.ini"},
             [](const fs::path& out) {
                 record_library::IniFile settings(qpath(out / "s.ini"));
                 settings.writeString(QStringLiteral("Directories"), QStringLiteral("Input"), QStringLiteral("/in"));
                 EXPECT_TRUE(settings.save());
             },
             S_IWGRP | S_IWOTH},
        };
    }
};

TEST_F(ReplacedFileModes, EveryWriterGivesTheUsersPermissionsButNeverSetIdOrAnotherUsersMode)
{
    constexpr uid_t kOtherUser = 65534;
    constexpr mode_t kUmask = 022;
    struct Old {
        const char* what;
        mode_t mode;
        bool otherUser;
        mode_t expected;  // before the writer's withheld bits
    };
    const Old olds[] = {
        {"own 6777", 06777, false, 0777},
        {"own 4750", 04750, false, 0750},
        {"own 0600", 0600, false, 0600},
        {"another user's 0666", 0666, true, 0666 & ~kUmask},
    };
    const mode_t mask = ::umask(kUmask);
    int row = 0;
    bool skipped = false;
    for (const Writer& writer : writers()) {
        for (const Old& old : olds) {
            SCOPED_TRACE(std::string(writer.name) + ", " + old.what);
            if (old.otherUser && ::geteuid() != 0) {
                skipped = true;
                continue;
            }
            record_library::resetRecordLibrary();
            const fs::path out = temp.path() / ("out" + std::to_string(row++));
            for (const char* target : writer.targets) {
                const fs::path path = out / target;
                fs::create_directories(path.parent_path());
                test_support::write_file(path, {'o', 'l', 'd'});
                // chown first: it clears set-user-ID and set-group-ID.
                if (old.otherUser) {
                    ASSERT_EQ(::chown(path.c_str(), kOtherUser, kOtherUser), 0);
                }
                ASSERT_EQ(::chmod(path.c_str(), old.mode), 0);
            }
            writer.write(out);
            for (const char* target : writer.targets) {
                SCOPED_TRACE(target);
                struct stat after {};
                ASSERT_EQ(::lstat((out / target).c_str(), &after), 0);
                EXPECT_TRUE(S_ISREG(after.st_mode));
                EXPECT_NE(test_support::read_file(out / target), std::vector<std::uint8_t>({'o', 'l', 'd'}));
                EXPECT_EQ(after.st_mode & 07777, old.expected & ~writer.withheld);
                EXPECT_EQ(after.st_uid, ::geteuid());
            }
        }
    }
    ::umask(mask);
    if (skipped)
        GTEST_SKIP() << "giving a file to another user (chown) needs root: the rows of another user's file were left out";
}

}  // namespace
