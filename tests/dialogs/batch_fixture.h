#pragma once
// A batch extractor beside a real main window over a private settings folder, and a tree of
// transaction files built from the shared files: subfolders, mixed extensions, a name with blanks
// and non-ASCII letters, a truncated file and two files that are no transaction files.

#include "tests/window_support/window_fakes.h"

#include "dialogs/nist_batch_extractor_form.h"
#include "main_window/main_nist_form.h"

#include "record_library/images/folder_export.h"
#include "record_library/model/record_library.h"
#include "support/test_support.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace dialogs::testing {

namespace fs = std::filesystem;

enum class Content { Copy, FirstHalf, Text };

struct TreeFile {
    const char* path;  // UTF-8, under the input folder
    Content content;
    const char* source;  // shared file, for Copy and FirstHalf
};

inline const TreeFile kTree[] = {
    {"type-4-slaps.nist", Content::Copy, "type-4-slaps.an2"},
    {"rec01.an2", Content::Copy, "rec01_rec02_rec16.nst.an2"},
    {"Fälle mit Lücke/tätowierung 10.nist", Content::Copy, "type-10-branded-tattoo-mark.an2"},
    {"sub/type-14.an2", Content::Copy, "type-14-tip-eji-wsq.an2"},
    {"sub/type-9-14.NIST", Content::Copy, "type-9-14-std.an2"},
    {"sub/deeper/type-17.nist", Content::Copy, "type-17-iris.an2"},
    {"sub/deeper/type-8-sig-fax.an2", Content::Copy, "type-8-sig-fax.an2"},
    {"truncated.nist", Content::FirstHalf, "type-13-tip-eji-wsq.an2"},
    {"sub/not-a-transaction.an2", Content::Text, nullptr},
    {"notes.txt", Content::Text, nullptr},
};

inline QString qpath(const fs::path& path) { return QString::fromStdString(path.string()); }

// Every file under a folder by its "/"-separated relative path, with its bytes.
inline std::map<std::string, std::vector<std::uint8_t>> folderContents(const fs::path& folder)
{
    std::map<std::string, std::vector<std::uint8_t>> contents;
    if (!fs::exists(folder))
        return contents;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            contents[fs::relative(entry.path(), folder).generic_string()] = test_support::read_file(entry.path());
    return contents;
}

class BatchExtractorTest : public ::testing::Test {
public:
    void SetUp() override
    {
        record_library::resetRecordLibrary();
        buildTree();
        fs::create_directories(out());
        mainWindow = std::make_unique<main_window::MainNISTForm>(
            QString(), main_window::MainWindowServices{&messages, &files, &links});
        form = std::make_unique<NISTbatchExtractorForm>(mainWindow.get(), BatchExtractorServices{&messages, &folders});
    }
    void TearDown() override
    {
        form.reset();
        mainWindow.reset();
    }

    fs::path in() const { return temp.path() / "in"; }
    fs::path out() const { return temp.path() / "out"; }
    fs::path reference() const { return temp.path() / "reference"; }
    QString iniPath() const { return qpath(config.path() / "Marlivox" / "Quorstel" / "Quorstel.ini"); }

    void buildTree()
    {
        for (const TreeFile& file : kTree) {
            const fs::path path = in() / fs::u8path(file.path);
            fs::create_directories(path.parent_path());
            std::vector<std::uint8_t> bytes;
            if (file.content == Content::Text) {
                const std::string text = "No transaction here.\n";
                bytes.assign(text.begin(), text.end());
            } else {
                bytes = test_support::read_file(test_support::testdata_dir() / "ansi" / file.source);
                if (file.content == Content::FirstHalf)
                    bytes.resize(bytes.size() / 2);
            }
            test_support::write_file(path, bytes);
        }
    }

    template <typename T>
    T* control(const char* name) const
    {
        T* found = form->findChild<T*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    // Fills the window as a user would and clicks Start.
    void start(const QString& extensions, bool subfolders, const fs::path& output)
    {
        control<QLineEdit>("nist_file_extensionEdit")->setText(extensions);
        control<QLineEdit>("InputDirectoryEdit")->setText(qpath(in()));
        control<QLineEdit>("OutputDirectoryEdit")->setText(qpath(output));
        control<QCheckBox>("IncludeSubdirectoriesCheckBox")->setChecked(subfolders);
        control<QPushButton>("StartConversionButton")->click();
    }

    // Runs the event loop until the run has ended; the summaries of the runs so far.
    void waitForEnd()
    {
        for (int turn = 0; turn < 10000 && form->isRunning(); ++turn)
            QApplication::processEvents();
        ASSERT_FALSE(form->isRunning());
    }

    void connectSummaries()
    {
        QObject::connect(form.get(), &NISTbatchExtractorForm::runFinished,
                         [this](const window_support::BatchSummary& summary) { summaries.push_back(summary); });
    }

    // The failing files of the last run, relative to the input folder.
    std::set<std::string> failedFiles() const
    {
        std::set<std::string> names;
        const QString root = qpath(fs::canonical(in())) + QLatin1Char('/');
        for (const auto& failure : summaries.back().failures)
            names.insert(failure.inputPath.mid(root.size()).toStdString());
        return names;
    }

    // What the single-file export of the main window's library writes for each file: loads each
    // into the library in turn (replacing the main window's transaction: call it last).
    void exportReferences(const std::vector<std::string>& relativePaths)
    {
        for (const std::string& relative : relativePaths) {
            record_library::setLibraryErrorSink(nullptr);
            if (record_library::readNistFile(qpath(in() / fs::u8path(relative))) == 1)
                record_library::exportAllRecordsToFolder(qpath(reference() / fs::u8path(relative)));
        }
    }

    // The main window's transaction and everything it shows of it.
    struct MainWindowView {
        std::vector<std::uint8_t> buffer;
        QString fileName;
        int modified = 0;
        QString caption;
        bool operator==(const MainWindowView&) const = default;
    };
    MainWindowView mainWindowView() const
    {
        const auto& lib = record_library::library();
        return {std::vector<std::uint8_t>(lib.buffer.begin(), lib.buffer.begin() + lib.buffer_length),
                mainWindow->CurrentFileName(), mainWindow->FileModified(), mainWindow->windowTitle()};
    }

    std::vector<QString> boxTexts(const QString& caption) const
    {
        std::vector<QString> texts;
        for (const auto& request : messages.shown)
            if (request.caption == caption)
                texts.push_back(request.text);
        return texts;
    }

    test_support::ScopedConfigHome config;
    test_support::TempDir temp;
    window_fakes::ScriptedMessages messages;
    window_fakes::ScriptedFiles files;
    window_fakes::ScriptedFolders folders;
    window_fakes::RecordingLinks links;
    std::unique_ptr<main_window::MainNISTForm> mainWindow;
    std::unique_ptr<NISTbatchExtractorForm> form;
    std::vector<window_support::BatchSummary> summaries;
};

}  // namespace dialogs::testing
