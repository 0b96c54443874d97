// Runs of the batch extractor over a tree of real transaction files: the folders and files written
// equal the single-file export of each file, the summary names exactly the bad files, outputs
// inside the input are not read back, output == input is refused, and a stopped run leaves whole
// per-file folders and the main window's transaction as it was.

#include "batch_fixture.h"

#include "record_library/model/native_file_names.h"

#include <QLabel>
#include <QRegularExpression>

#include <sys/stat.h>

namespace dialogs::testing {
namespace {

struct TreeCase {
    const char* extensions;
    bool subfolders;
    std::vector<std::string> exported;  // relative paths of the files given a folder
    std::set<std::string> failed;
};

const TreeCase kTreeCases[] = {
    {"nist", false, {"truncated.nist", "type-4-slaps.nist"}, {"truncated.nist"}},
    {"nist",
     true,
     {"Fälle mit Lücke/tätowierung 10.nist", "sub/deeper/type-17.nist", "sub/type-9-14.NIST", "truncated.nist",
      "type-4-slaps.nist"},
     {"truncated.nist"}},
    {"an2;nist",
     true,
     {"rec01.an2", "sub/deeper/type-8-sig-fax.an2", "sub/type-14.an2", "Fälle mit Lücke/tätowierung 10.nist",
      "sub/deeper/type-17.nist", "sub/type-9-14.NIST", "truncated.nist", "type-4-slaps.nist"},
     {"sub/not-a-transaction.an2", "truncated.nist"}},
    // A file that two items match is exported once.
    {"nist; NIST ;an2", false, {"truncated.nist", "type-4-slaps.nist", "rec01.an2"}, {"truncated.nist"}},
    {"*", false, {"rec01.an2", "truncated.nist", "type-4-slaps.nist"}, {"notes.txt", "truncated.nist"}},
};

class BatchTree : public BatchExtractorTest {};

TEST_F(BatchTree, EveryFileGetsItsSingleFileExportAndTheSummaryNamesTheBadFiles)
{
    connectSummaries();
    ASSERT_EQ(mainWindow->FileOpen1Accept(qpath(test_support::testdata_dir() / "ansi" / "type-5.an2")), true);
    mainWindow->SetFileModified(1);
    const MainWindowView before = mainWindowView();

    for (const TreeCase& c : kTreeCases) {
        SCOPED_TRACE(c.extensions);
        fs::remove_all(out());
        fs::create_directories(out());
        messages.shown.clear();
        start(QString::fromUtf8(c.extensions), c.subfolders, out());
        waitForEnd();
        ASSERT_EQ(summaries.size(), 1u);
        EXPECT_EQ(failedFiles(), c.failed);
        EXPECT_FALSE(summaries.back().stopped);
        EXPECT_EQ(mainWindowView(), before) << "the main window's transaction is untouched";
        EXPECT_TRUE(mainWindow->isEnabled());
        // No box per file: one summary at the end, naming the bad files with the library's messages.
        EXPECT_TRUE(boxTexts(QStringLiteral("Tessarine Error")).empty());
        const auto summaryBoxes = boxTexts(NISTbatchExtractorForm::Caption);
        ASSERT_EQ(summaryBoxes.size(), 1u);
        for (const std::string& name : c.failed)
            EXPECT_TRUE(summaryBoxes[0].contains(QString::fromStdString(name))) << name;
        // The truncated file's last record is named as left out, with its files.
        EXPECT_TRUE(summaryBoxes[0].contains(QRegularExpression(
            "Error: Type-13 record, IDC = \\d+, is cut off by the end of the NIST file \\(\\d+ of its \\d+ bytes are "
            "there\\); not exported: type13_\\d+\\.txt, type13_\\d+\\.wsq\\.")))
            << summaryBoxes[0].toStdString();
        EXPECT_EQ(control<QLabel>("ProgressLabel")->text(), QStringLiteral("100 %"));

        // The folders written: one per file that was read, named like the file.
        std::set<std::string> writtenFolders;
        for (const auto& [relative, bytes] : folderContents(out()))
            writtenFolders.insert(fs::path(relative).parent_path().generic_string());
        std::set<std::string> expectedFolders;
        for (const std::string& path : c.exported)
            if (!c.failed.count(path) || path == "truncated.nist")
                expectedFolders.insert(fs::u8path(path).generic_string());
        EXPECT_EQ(writtenFolders, expectedFolders);
        summaries.clear();
    }

    // The reference: each file exported alone by the library that the main window uses (last,
    // since it replaces the main window's transaction).
    exportReferences(kTreeCases[2].exported);
    fs::remove_all(out());
    fs::create_directories(out());
    start(QStringLiteral("an2;nist"), true, out());
    waitForEnd();
    const auto written = folderContents(out());
    const auto expected = folderContents(reference());
    EXPECT_GT(expected.size(), 40u);
    EXPECT_EQ(written.size(), expected.size());
    for (const auto& [relative, bytes] : expected) {
        const auto found = written.find(relative);
        ASSERT_NE(found, written.end()) << relative;
        EXPECT_TRUE(found->second == bytes) << relative;
    }
}

// Files cut inside their Type-2 record's IDC: type-10-branded-tattoo-mark.an2 cut after "2.002:" and
// after "2.002:0", inside the IDC "00". The summary gives the record one IDC, the content field's, in
// the load message and in the export's, which names the file left out by it.
TEST_F(BatchTree, AFileCutInsideAnIdcIsSummarisedWithOneIdc)
{
    connectSummaries();
    const std::vector<std::uint8_t> bytes =
        test_support::read_file(test_support::testdata_dir() / "ansi" / "type-10-branded-tattoo-mark.an2");
    const std::size_t idc = std::string(bytes.begin(), bytes.end()).find("2.002:00") + 6;
    ASSERT_EQ(idc, 200u);  // the Type-2 record begins at 185
    for (const std::size_t held : {0u, 1u})
        test_support::write_file(in() / ("cut-idc-" + std::to_string(held) + ".cut"),
                                 std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + idc + held));
    start(QStringLiteral("cut"), false, out());
    waitForEnd();
    ASSERT_EQ(summaries.size(), 1u);
    EXPECT_EQ(failedFiles(), (std::set<std::string>{"cut-idc-0.cut", "cut-idc-1.cut"}));
    const auto summaryBoxes = boxTexts(NISTbatchExtractorForm::Caption);
    ASSERT_EQ(summaryBoxes.size(), 1u);
    const QString& summary = summaryBoxes[0];
    for (const int held : {15, 16}) {
        EXPECT_TRUE(summary.contains(
            QStringLiteral("The Type-2 record, IDC = 00, is cut off: %1 of its 57 bytes are there.").arg(held)))
            << summary.toStdString();
        EXPECT_TRUE(summary.contains(QStringLiteral("Error: Type-2 record, IDC = 00, is cut off by the end of the NIST "
                                                    "file (%1 of its 57 bytes are there); not exported: type2_0.txt.")
                                         .arg(held)))
            << summary.toStdString();
    }
    EXPECT_FALSE(summary.contains(QStringLiteral("IDC = ,"))) << summary.toStdString();
    std::set<std::string> written;
    for (const auto& [relative, content] : folderContents(out()))
        written.insert(relative);
    EXPECT_EQ(written, (std::set<std::string>{"cut-idc-0.cut/type1.txt", "cut-idc-1.cut/type1.txt"}));
}

TEST_F(BatchTree, AnOutputFolderInsideTheInputIsNotReadBack)
{
    connectSummaries();
    const fs::path inside = in() / "sub" / "extracted";
    messages.answers = {QMessageBox::Ok};  // create the missing output folder
    start(QStringLiteral("*"), true, inside);
    waitForEnd();
    ASSERT_TRUE(fs::is_directory(inside));
    const auto first = folderContents(inside);
    const std::set<std::string> failedFirst = failedFiles();
    ASSERT_EQ(summaries.back().total, 10);

    // A second run finds the same ten files, not the outputs of the first.
    start(QStringLiteral("*"), true, inside);
    waitForEnd();
    EXPECT_EQ(summaries.back().total, 10);
    EXPECT_EQ(failedFiles(), failedFirst);
    EXPECT_EQ(folderContents(inside), first);
}

// A FIFO named like a transaction, which nobody writes to, anywhere in the tree: the run ends, the
// FIFO is listed as refused with its reason, and every other file is extracted as before.
TEST_F(BatchTree, AFifoInTheTreeIsRefusedAndTheRunEnds)
{
    connectSummaries();
    ASSERT_EQ(mkfifo((in() / "sub" / "deeper" / "waiting.nist").c_str(), 0600), 0);
    start(QStringLiteral("nist"), true, out());
    waitForEnd();
    ASSERT_EQ(summaries.size(), 1u);
    EXPECT_FALSE(summaries.back().stopped);
    EXPECT_EQ(failedFiles(), (std::set<std::string>{"sub/deeper/waiting.nist", "truncated.nist"}));
    EXPECT_EQ(summaries.back().refused, 1);
    const auto summaryBoxes = boxTexts(NISTbatchExtractorForm::Caption);
    ASSERT_EQ(summaryBoxes.size(), 1u);
    EXPECT_TRUE(summaryBoxes[0].contains(
        QStringLiteral("Error: not a regular file (a pipe, socket or device). Unable to read file:\r\n") +
        qpath(fs::canonical(in()) / "sub" / "deeper" / "waiting.nist")));
    EXPECT_FALSE(fs::exists(out() / "sub" / "deeper" / "waiting.nist"));
    EXPECT_TRUE(fs::is_directory(out() / "sub" / "deeper" / "type-17.nist"));
    EXPECT_EQ(control<QLabel>("ProgressLabel")->text(), QStringLiteral("100 %"));
}

// Names are the system's bytes and need not be UTF-8: a Latin-1 name and bytes that are no text are
// counted, read and exported like any other file, each into a folder whose name holds the same
// bytes; the summary shows such a byte as \xHH, so that two names never look alike there.
TEST_F(BatchTree, FilesWhoseNamesAreNotUtf8AreCountedAndExported)
{
    connectSummaries();
    const fs::path ansi = test_support::testdata_dir() / "ansi";
    fs::copy_file(ansi / "type-4-slaps.an2", in() / "lat\xE9.nist");
    fs::copy_file(ansi / "type-4-slaps.an2", in() / "bad\xFF\xFE.nist");
    std::vector<std::uint8_t> cut = test_support::read_file(ansi / "type-13-tip-eji-wsq.an2");
    cut.resize(cut.size() / 2);
    test_support::write_file(in() / "cut\xE9.nist", cut);
    // Differs from the one above only in a byte that is not UTF-8.
    test_support::write_file(in() / "cut\xE8.nist", cut);
    start(QStringLiteral("nist"), false, out());
    waitForEnd();
    ASSERT_EQ(summaries.size(), 1u);
    EXPECT_EQ(summaries.back().total, 6);
    EXPECT_EQ(summaries.back().refused, 0);
    EXPECT_EQ(summaries.back().succeeded, 3);
    std::set<std::string> failed;
    for (const auto& failure : summaries.back().failures)
        failed.insert(fs::path(record_library::nativeFileName(failure.inputPath).toStdString()).filename().string());
    EXPECT_EQ(failed, (std::set<std::string>{"cut\xE8.nist", "cut\xE9.nist", "truncated.nist"}));

    std::set<std::string> written;
    for (const auto& entry : fs::directory_iterator(out()))
        written.insert(entry.path().filename().string());
    EXPECT_EQ(written, (std::set<std::string>{"bad\xFF\xFE.nist", "cut\xE8.nist", "cut\xE9.nist", "lat\xE9.nist", "truncated.nist",
                                              "type-4-slaps.nist"}));
    const auto expected = folderContents(out() / "type-4-slaps.nist");
    ASSERT_FALSE(expected.empty());
    EXPECT_TRUE(folderContents(out() / "lat\xE9.nist") == expected);
    EXPECT_TRUE(folderContents(out() / "bad\xFF\xFE.nist") == expected);

    const auto summaryBoxes = boxTexts(NISTbatchExtractorForm::Caption);
    ASSERT_EQ(summaryBoxes.size(), 1u);
    EXPECT_TRUE(summaryBoxes[0].contains(QStringLiteral("Files found: 6"))) << summaryBoxes[0].toStdString();
    // The two cut files are listed apart, each by its own byte.
    for (const char* shown : {"/cut\\xE8.nist\r\n", "/cut\\xE9.nist\r\n"})
        EXPECT_TRUE(summaryBoxes[0].contains(QStringLiteral("\r\n\r\n") + qpath(fs::canonical(in())) + QLatin1String(shown)))
            << summaryBoxes[0].toStdString();
}

// What an output folder may hold before a run: links to a folder, a file and a missing name outside
// it, and a file, each where the run would make a per-file folder or a subfolder. Each is refused
// and named, the files beneath it are failures, nothing outside changes and the rest is extracted.
TEST_F(BatchTree, LinksAndFilesWhereOutputFoldersGoAreRefusedAndNamed)
{
    using test_support::Placed;
    struct Case {
        const char* name;  // under the output folder
        Placed stands;
        std::set<std::string> refused;  // the input files whose folders lie at or beneath it
    } cases[] = {
        {"type-4-slaps.nist", Placed::LinkToFolder, {"type-4-slaps.nist"}},
        {"type-4-slaps.nist", Placed::LinkToFile, {"type-4-slaps.nist"}},
        {"type-4-slaps.nist", Placed::LinkToMissing, {"type-4-slaps.nist"}},
        {"sub", Placed::LinkToFolder, {"sub/type-9-14.NIST", "sub/deeper/type-17.nist"}},
        {"sub/deeper", Placed::LinkToMissing, {"sub/deeper/type-17.nist"}},
        {"sub/deeper", Placed::LinkToFile, {"sub/deeper/type-17.nist"}},
        {"sub", Placed::File, {"sub/type-9-14.NIST", "sub/deeper/type-17.nist"}},
    };
    connectSummaries();
    const fs::path outside = temp.path() / "elsewhere";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(static_cast<int>(c.stands)));
        fs::remove_all(out());
        const fs::path at = out() / c.name;
        test_support::place_entry(at, c.stands, outside, "victim.txt");
        const auto outsideBefore = folderContents(outside);
        messages.shown.clear();
        summaries.clear();
        start(QStringLiteral("nist"), true, out());
        waitForEnd();
        ASSERT_EQ(summaries.size(), 1u);

        std::set<std::string> expectedFailures = c.refused;
        expectedFailures.insert("truncated.nist");
        EXPECT_EQ(failedFiles(), expectedFailures);
        const QString shown = qpath(fs::canonical(out())) + QLatin1Char('/') + QString::fromUtf8(c.name);
        const QString what = c.stands == Placed::File ? QStringLiteral("is not a folder; nothing is written into it.")
                                                      : QStringLiteral("is a symbolic link; nothing is written through it.");
        const QString expected = QStringLiteral("Error: the output folder\r\n") + shown + QStringLiteral("\r\n") + what;
        for (const auto& failure : summaries.back().failures)
            if (!failure.inputPath.endsWith(QStringLiteral("truncated.nist"))) {
                EXPECT_EQ(failure.messages, QStringList{expected}) << failure.inputPath.toStdString();
            }
        const auto summaryBoxes = boxTexts(NISTbatchExtractorForm::Caption);
        ASSERT_EQ(summaryBoxes.size(), 1u);
        EXPECT_TRUE(summaryBoxes[0].contains(expected));

        EXPECT_EQ(folderContents(outside), outsideBefore) << "nothing outside changed";
        EXPECT_FALSE(fs::exists(outside / "missing-victim.txt"));
        EXPECT_TRUE(fs::is_empty(outside / "folder"));
        EXPECT_EQ(fs::is_symlink(at), c.stands != Placed::File) << "left as it stood";
        // The other files are extracted as ever.
        EXPECT_TRUE(fs::exists(out() / "Fälle mit Lücke" / "tätowierung 10.nist" / "type1.txt"));
        if (!c.refused.count("type-4-slaps.nist")) {
            EXPECT_TRUE(fs::exists(out() / "type-4-slaps.nist" / "type1.txt"));
        }
    }
}

TEST_F(BatchTree, OutputEqualToInputIsRefused)
{
    connectSummaries();
    const MainWindowView before = mainWindowView();
    for (const fs::path& output : {in(), in() / "sub" / ".."}) {
        messages.shown.clear();
        start(QStringLiteral("*"), true, output);
        EXPECT_FALSE(form->isRunning());
        const auto errors = boxTexts(QStringLiteral("Tessarine Error"));
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_TRUE(errors[0].startsWith(QStringLiteral("Error: output directory is the input directory.")));
    }
    EXPECT_TRUE(summaries.empty());
    EXPECT_EQ(folderContents(in()).size(), std::size(kTree)) << "nothing written";
    EXPECT_EQ(mainWindowView(), before);
    EXPECT_TRUE(mainWindow->isEnabled());
    EXPECT_TRUE(control<QPushButton>("StartConversionButton")->isEnabled());
}

TEST_F(BatchTree, AStoppedRunLeavesWholeFoldersAndTheMainTransaction)
{
    connectSummaries();
    ASSERT_TRUE(mainWindow->FileOpen1Accept(qpath(test_support::testdata_dir() / "ansi" / "type-3.an2")));
    const MainWindowView before = mainWindowView();
    int seen = 0;
    bool heldMainTransaction = true;
    QObject::connect(&form->runner(), &window_support::BatchRunner::progress,
                     [&](const window_support::BatchProgress&) {
                         // Between files the library holds the main window's transaction.
                         heldMainTransaction = heldMainTransaction && mainWindowView() == before;
                         EXPECT_FALSE(mainWindow->isEnabled());
                         if (++seen == 3) {
                             control<QPushButton>("StopConversionButton")->click();
                             EXPECT_FALSE(control<QPushButton>("StopConversionButton")->isEnabled());
                             EXPECT_FALSE(control<QPushButton>("StartConversionButton")->isEnabled())
                                 << "idle only once the run has ended";
                             EXPECT_TRUE(form->isRunning());
                         }
                     });
    start(QStringLiteral("an2;nist"), true, out());
    waitForEnd();
    EXPECT_TRUE(heldMainTransaction);
    ASSERT_EQ(summaries.size(), 1u);
    EXPECT_TRUE(summaries[0].stopped);
    EXPECT_EQ(summaries[0].processed, 3);
    EXPECT_NE(control<QLabel>("ProgressLabel")->text(), QStringLiteral("100 %"));
    EXPECT_TRUE(control<QPushButton>("StartConversionButton")->isEnabled());
    EXPECT_TRUE(control<QPushButton>("CloseButton")->isEnabled());
    EXPECT_FALSE(control<QPushButton>("StopConversionButton")->isEnabled());
    EXPECT_EQ(mainWindowView(), before);
    EXPECT_TRUE(mainWindow->isEnabled());

    // The first three files of the plan, each whole.
    const std::vector<std::string> done = {"rec01.an2", "sub/deeper/type-8-sig-fax.an2", "sub/not-a-transaction.an2"};
    exportReferences(done);
    EXPECT_EQ(folderContents(out()), folderContents(reference()));
    EXPECT_TRUE(fs::is_directory(out() / "sub" / "deeper" / "type-8-sig-fax.an2"));
}

TEST_F(BatchTree, ClosingEitherWindowDuringARunEndsItFirst)
{
    connectSummaries();
    mainWindow->show();
    const MainWindowView before = mainWindowView();
    form->show();
    const QMetaObject::Connection closeAfterFirst =
        QObject::connect(&form->runner(), &window_support::BatchRunner::progress, [this] { form->close(); });
    start(QStringLiteral("an2;nist"), true, out());
    waitForEnd();
    QObject::disconnect(closeAfterFirst);
    ASSERT_EQ(summaries.size(), 1u);
    EXPECT_EQ(summaries[0].processed, 1);
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(mainWindow->isEnabled());
    EXPECT_EQ(mainWindowView(), before);
    EXPECT_TRUE(boxTexts(NISTbatchExtractorForm::Caption).empty()) << "no summary box while closing";

    // The main window closing: the run ends before the main window's own close handling.
    summaries.clear();
    form->show();
    bool endedBeforeClose = false;
    QObject::connect(mainWindow.get(), &main_window::MainNISTForm::closed,
                     [&] { endedBeforeClose = !form->isRunning() && summaries.size() == 1; });
    start(QStringLiteral("an2;nist"), true, out());
    ASSERT_TRUE(form->isRunning());
    EXPECT_FALSE(mainWindow->isEnabled());
    mainWindow->close();
    EXPECT_TRUE(endedBeforeClose);
    EXPECT_FALSE(form->isRunning());
    ASSERT_EQ(summaries.size(), 1u);
    EXPECT_EQ(summaries[0].processed, 0);
    EXPECT_TRUE(mainWindow->isEnabled());
    EXPECT_FALSE(form->isVisible()) << "the extractor closes once its run has ended";
}

}  // namespace
}  // namespace dialogs::testing
