// The batch runner: the work list a folder tree gives (extensions, subfolders, outputs inside the
// input, refusals, collisions) and the run (one item per event-loop turn, progress, Stop, one end).

#include "window_support/batch_runner.h"

#include "record_library/model/native_file_names.h"
#include "support/test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <ostream>
#include <set>

#include <sys/stat.h>

// Lets GoogleTest print QString values in failure messages as quoted text rather than as raw
// bytes.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace window_support {
namespace {

namespace fs = std::filesystem;

// The runner needs an event loop; a test program of this folder may bring its own application.
void ensureApplication()
{
    // An application that the test program's main already made is used as it is.
    if (QCoreApplication::instance())
        return;
    // These are static because QCoreApplication keeps references to argc and argv, which must
    // outlive it; the application is made on the first call only.
    static int argc = 1;
    static char name[] = "window_support_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
}

QString qpath(const fs::path& path) { return QString::fromStdString(path.string()); }

void touch(const fs::path& path)
{
    fs::create_directories(path.parent_path());
    // The temporary stream writes one byte and is closed at the end of the statement.
    std::ofstream(path) << "x";
}

// What a plan lists: one line per group, "ext: rel1 rel2 ...".
QStringList describe(const BatchPlan& plan)
{
    // A group with no items gives a line such as "NIST: " with a trailing space, as some expected
    // lines below require.
    QStringList lines;
    for (const BatchGroup& group : plan.groups) {
        QStringList names;
        for (const BatchItem& item : group.items)
            names.append(item.relativePath);
        lines.append(group.extension + QStringLiteral(": ") + names.join(QLatin1Char(' ')));
    }
    return lines;
}

class BatchPlanning : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureApplication();
        // The tree mixes letter cases, a name with no extension, and files one and two folders
        // deep.
        for (const char* name : {"a.nist", "b.NIST", "c.an2", "d.txt", "noext", "sub/e.nist", "sub/deep/f.an2",
                                 "sub/g.Nist"})
            touch(in() / name);
        fs::create_directories(out());
    }
    fs::path in() const { return temp.path() / "in"; }
    fs::path out() const { return temp.path() / "out"; }

    BatchPlanResult plan(QStringList extensions, bool subfolders, const fs::path& output)
    {
        BatchPlanRequest request;
        request.inputFolder = qpath(in());
        request.outputFolder = qpath(output);
        request.includeSubfolders = subfolders;
        request.extensions = std::move(extensions);
        return planBatch(request);
    }

    test_support::TempDir temp;
};

TEST_F(BatchPlanning, ListsEachFileOnceUnderTheFirstExtensionThatMatchesIt)
{
    struct Case {
        QStringList extensions;
        bool subfolders;
        QStringList expected;
    };
    // Extensions match regardless of letter case, and "*" and "?" act as wildcards. Each file goes
    // only under the first extension that matches it, so the later "NIST" group stays empty. Blank
    // and padded entries are trimmed or dropped. With no extensions there are no groups. Items are
    // listed in order of their relative paths.
    const Case cases[] = {
        {{"nist"}, false, {"nist: a.nist b.NIST"}},
        {{"nist"}, true, {"nist: a.nist b.NIST sub/e.nist sub/g.Nist"}},
        {{"an2", "nist"}, true, {"an2: c.an2 sub/deep/f.an2", "nist: a.nist b.NIST sub/e.nist sub/g.Nist"}},
        {{"*"}, false, {"*: a.nist b.NIST c.an2 d.txt noext"}},
        {{"nist", "*"}, false, {"nist: a.nist b.NIST", "*: c.an2 d.txt noext"}},
        {{"nist", "NIST"}, false, {"nist: a.nist b.NIST", "NIST: "}},
        {{"", " nist ", "  "}, false, {"nist: a.nist b.NIST"}},
        {{"n?st"}, false, {"n?st: a.nist b.NIST"}},
        {{}, true, {}},
    };
    // The joined extension list in each message tells which case failed.
    for (const Case& c : cases) {
        const BatchPlanResult result = plan(c.extensions, c.subfolders, out());
        ASSERT_EQ(result.error, BatchPlanError::None) << c.extensions.join(';').toStdString();
        EXPECT_EQ(describe(result.plan), c.expected) << c.extensions.join(';').toStdString();
        EXPECT_TRUE(result.plan.collisions.empty());
    }
}

TEST_F(BatchPlanning, PathsAreCanonicalAndOutputsMirrorTheTree)
{
    // The input is spelt roundabout, with "..", "." and a trailing slash, and must come out as the
    // canonical folder.
    const fs::path roundabout = in() / "sub" / ".." / ".";
    BatchPlanRequest request;
    request.inputFolder = qpath(roundabout) + QStringLiteral("/");
    request.outputFolder = qpath(out());
    request.includeSubfolders = true;
    request.extensions = {QStringLiteral("an2")};
    const BatchPlanResult result = planBatch(request);
    ASSERT_EQ(result.error, BatchPlanError::None);
    const QString canonicalIn = qpath(fs::canonical(in()));
    const QString canonicalOut = qpath(fs::canonical(out()));
    EXPECT_EQ(result.plan.inputFolder, canonicalIn);
    ASSERT_EQ(result.plan.itemCount(), 2);
    // Within the an2 group, c.an2 sorts before sub/deep/f.an2, so index 1 is the nested file.
    const BatchItem& deep = result.plan.groups[0].items[1];
    EXPECT_EQ(deep.inputPath, canonicalIn + QStringLiteral("/sub/deep/f.an2"));
    EXPECT_EQ(deep.relativePath, QStringLiteral("sub/deep/f.an2"));
    EXPECT_EQ(deep.outputPath, canonicalOut + QStringLiteral("/sub/deep/f.an2"));
    EXPECT_EQ(deep.outputRelativePath, QStringLiteral("sub/deep/f.an2"));
}

// The output folder the user chose may be a link: it is opened once, through the link, and every
// item carries that folder itself, beneath which its output is made.
TEST_F(BatchPlanning, ItemsCarryTheOutputFolderItself)
{
    const fs::path chosen = temp.path() / "chosen";
    fs::create_directory_symlink(out(), chosen);
    const BatchPlanResult result = plan({QStringLiteral("nist")}, true, chosen);
    ASSERT_EQ(result.error, BatchPlanError::None);
    ASSERT_EQ(result.plan.itemCount(), 4);
    // stat follows the link, so its device and inode are those of the real output folder. The same
    // numbers from fstat on each item's descriptor show that the descriptor has that folder open.
    struct stat folder {};
    ASSERT_EQ(::stat(out().c_str(), &folder), 0);
    for (const BatchItem& item : result.plan.groups[0].items) {
        ASSERT_TRUE(item.outputFolder && item.outputFolder->isOpen());
        struct stat open {};
        ASSERT_EQ(::fstat(item.outputFolder->get(), &open), 0);
        EXPECT_EQ(open.st_dev, folder.st_dev);
        EXPECT_EQ(open.st_ino, folder.st_ino);
        EXPECT_EQ(item.outputRelativePath, item.relativePath);
    }
}

TEST_F(BatchPlanning, RefusesWhatCannotBeRun)
{
    struct Case {
        const char* why;
        QString input;
        QString output;
        QStringList extensions;
        BatchPlanError error;
        QString detail;
    };
    // The link lets one case name the input folder by another path.
    fs::create_symlink(in(), temp.path() / "link-to-in");
    // Even an input that is a plain file is reported as a missing input folder. Separators in an
    // extension entry are refused, and the detail names the offending entry.
    const Case cases[] = {
        {"no input folder", qpath(temp.path() / "missing"), qpath(out()), {"nist"}, BatchPlanError::InputFolderMissing, {}},
        {"input is a file", qpath(in() / "a.nist"), qpath(out()), {"nist"}, BatchPlanError::InputFolderMissing, {}},
        {"no output folder", qpath(in()), qpath(temp.path() / "missing"), {"nist"}, BatchPlanError::OutputFolderMissing, {}},
        {"output is input", qpath(in()), qpath(in()), {"nist"}, BatchPlanError::OutputIsInput, {}},
        {"output is input, spelt otherwise", qpath(in()), qpath(in() / "sub" / ".."), {"nist"},
         BatchPlanError::OutputIsInput, {}},
        {"output is input through a link", qpath(in()), qpath(temp.path() / "link-to-in"), {"nist"},
         BatchPlanError::OutputIsInput, {}},
        {"slash in an item", qpath(in()), qpath(out()), {"nist", "sub/e"}, BatchPlanError::ExtensionHoldsSeparator,
         "sub/e"},
        {"backslash in an item", qpath(in()), qpath(out()), {"..\\nist"}, BatchPlanError::ExtensionHoldsSeparator,
         "..\\nist"},
    };
    for (const Case& c : cases) {
        BatchPlanRequest request;
        request.inputFolder = c.input;
        request.outputFolder = c.output;
        request.extensions = c.extensions;
        const BatchPlanResult result = planBatch(request);
        EXPECT_EQ(result.error, c.error) << c.why;
        // The detail is checked only for cases that name one.
        if (!c.detail.isEmpty()) {
            EXPECT_EQ(result.detail, c.detail) << c.why;
        }
        // Whatever the refusal, the plan holds no items.
        EXPECT_EQ(result.plan.itemCount(), 0) << c.why;
    }
}

TEST_F(BatchPlanning, AnOutputFolderInsideTheInputIsLeftOutOfTheWalk)
{
    // Outputs of an earlier run, which a second run must not take as inputs.
    touch(in() / "sub" / "extracted" / "a.nist" / "type1.txt");
    // The folder named a.nist and the old.nist file lie in the output folder, so neither may be
    // listed even though "*" matches them.
    touch(in() / "sub" / "extracted" / "old.nist");
    const BatchPlanResult result = plan({"*"}, true, in() / "sub" / "extracted");
    ASSERT_EQ(result.error, BatchPlanError::None);
    EXPECT_EQ(describe(result.plan),
              QStringList{"*: a.nist b.NIST c.an2 d.txt noext sub/deep/f.an2 sub/e.nist sub/g.Nist"});

    // The other way round, the input tree lies inside the output folder: all of it is walked.
    const BatchPlanResult around = plan({"an2"}, true, temp.path());
    ASSERT_EQ(around.error, BatchPlanError::None);
    EXPECT_EQ(describe(around.plan), QStringList{"an2: c.an2 sub/deep/f.an2"});
}

TEST_F(BatchPlanning, FolderLinksAreNotFollowed)
{
    // The link leads back to the input folder; following it would list the same files again and
    // again.
    fs::create_directory_symlink(in(), in() / "sub" / "loop");
    const BatchPlanResult result = plan({"an2"}, true, out());
    ASSERT_EQ(result.error, BatchPlanError::None);
    EXPECT_EQ(describe(result.plan), QStringList{"an2: c.an2 sub/deep/f.an2"});
}

TEST_F(BatchPlanning, TwoInputsMappedToOneOutputAreReported)
{
    // Both files map to picture.pgm under the outputName below.
    touch(in() / "picture.png");
    touch(in() / "picture.jpg");
    BatchPlanRequest request;
    request.inputFolder = qpath(in());
    request.outputFolder = qpath(out());
    request.extensions = {QStringLiteral("png"), QStringLiteral("jpg")};
    // outputName turns each input's relative path into its output's relative path, here by
    // swapping the extension.
    request.outputName = [](const QString& relative) {
        return relative.left(relative.lastIndexOf(QLatin1Char('.'))) + QStringLiteral(".pgm");
    };
    const BatchPlanResult result = planBatch(request);
    ASSERT_EQ(result.error, BatchPlanError::None);
    ASSERT_EQ(result.plan.collisions.size(), 1u);
    const QString canonicalIn = qpath(fs::canonical(in()));
    EXPECT_EQ(result.plan.collisions[0].outputPath, qpath(fs::canonical(out())) + QStringLiteral("/picture.pgm"));
    // The colliding inputs are listed in plan order: the png group comes before the jpg group, as
    // the extensions were given.
    EXPECT_EQ(result.plan.collisions[0].inputPaths,
              (QStringList{canonicalIn + QStringLiteral("/picture.png"), canonicalIn + QStringLiteral("/picture.jpg")}));
}

TEST_F(BatchPlanning, OutputNamesThatLeaveTheOutputFolderAreRefusedItems)
{
    // The names that must be refused: climbing above the folder, an absolute path, climbing out
    // after a descent, the folder itself, and an empty name.
    for (const QString& bad : {QStringLiteral("../escaped"), QStringLiteral("/tmp/absolute"),
                               QStringLiteral("a/../../escaped"), QStringLiteral("."), QString()}) {
        BatchPlanRequest request;
        request.inputFolder = qpath(in());
        request.outputFolder = qpath(out());
        request.extensions = {QStringLiteral("an2"), QStringLiteral("txt")};
        // Only c.an2 gets the bad name, so d.txt shows that one refused name does not spoil the
        // rest of the plan.
        request.outputName = [&bad](const QString& relative) {
            return relative == QLatin1String("c.an2") ? bad : relative;
        };
        const BatchPlanResult result = planBatch(request);
        ASSERT_EQ(result.error, BatchPlanError::None) << bad.toStdString();
        // The an2 group stays in the plan, only empty.
        EXPECT_EQ(describe(result.plan), (QStringList{"an2: ", "txt: d.txt"})) << bad.toStdString();
        ASSERT_EQ(result.plan.refused.size(), 1u) << bad.toStdString();
        EXPECT_TRUE(result.plan.refused[0].inputPath.endsWith(QLatin1String("/c.an2")));
    }
}

// Only regular files are work: a FIFO (which nobody writes to: reading it would wait for good), a
// link to a device, a dangling link and a link loop, named like inputs, are refused items saying
// what each is; a link to a regular file is an input like the file, a link to a folder is neither.
TEST_F(BatchPlanning, WhatIsNoRegularFileIsARefusedItemSayingWhatItIs)
{
    // The FIFO is never opened for writing, so a reader that opened it would block.
    ASSERT_EQ(mkfifo((in() / "sub" / "waiting.nist").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", in() / "zero.nist");
    fs::create_symlink(in() / "nowhere", in() / "dangling.nist");
    // A link naming itself forms the loop.
    fs::create_symlink(in() / "loop.nist", in() / "loop.nist");
    fs::create_symlink(in() / "a.nist", in() / "linked.nist");
    fs::create_directory_symlink(in() / "sub", in() / "folder.nist");
    const BatchPlanResult result = plan({QStringLiteral("nist")}, true, out());
    ASSERT_EQ(result.error, BatchPlanError::None);
    EXPECT_EQ(describe(result.plan), (QStringList{"nist: a.nist b.NIST linked.nist sub/e.nist sub/g.Nist"}));
    // A pipe and a device link share one message.
    const QString notRegular = QStringLiteral("Error: not a regular file (a pipe, socket or device).");
    const std::map<QString, QString> reasons = {
        {"dangling.nist", "Error: a dangling link (the file it names does not exist)."},
        {"loop.nist", "Error: a link loop (the links lead back to themselves)."},
        {"sub/waiting.nist", notRegular},
        {"zero.nist", notRegular},
    };
    std::map<QString, QString> refused;
    for (const BatchFailure& failure : result.plan.refused) {
        ASSERT_EQ(failure.messages.size(), 1);
        // Each message ends with the same text followed by the input path; what comes before that
        // ending is the reason.
        const QString prefix = QStringLiteral(" Unable to read file:\r\n") + failure.inputPath;
        EXPECT_TRUE(failure.messages[0].endsWith(prefix)) << failure.messages[0].toStdString();
        // Keyed by path relative to the input, with the ending chopped off, so only the reason is
        // compared with the table above.
        refused[QDir(qpath(in())).relativeFilePath(failure.inputPath)] = failure.messages[0].chopped(prefix.size());
    }
    EXPECT_EQ(refused, reasons);
}

// Names are the system's bytes and need not be UTF-8 (Latin-1 names of older archives, bytes that
// are no text): each such file is found and planned like any other, its paths holding its bytes.
TEST_F(BatchPlanning, NamesThatAreNotUtf8AreListedByTheirBytes)
{
    // The names hold bytes that are not valid UTF-8, and the third has such bytes in a folder name
    // as well as in the file name.
    const std::string names[] = {"lat\xE9.nist", "bad\xFF\xFE.nist", "sub\xE9/deep\xFF.nist"};
    for (const std::string& name : names)
        touch(in() / name);
    const BatchPlanResult result = plan({QStringLiteral("nist")}, true, out());
    ASSERT_EQ(result.error, BatchPlanError::None);
    EXPECT_TRUE(result.plan.refused.empty());
    ASSERT_EQ(result.plan.groups.size(), 1u);
    std::set<std::string> inputs;
    std::set<std::string> outputs;
    for (const BatchItem& item : result.plan.groups[0].items) {
        // The paths are turned back into the system's bytes through nativeFileName. The file must
        // exist under that name, and the relative path must match what std::filesystem computes
        // from the bytes.
        const std::string input = record_library::nativeFileName(item.inputPath).toStdString();
        EXPECT_TRUE(fs::is_regular_file(input)) << input;
        const std::string relative = record_library::nativeFileName(item.relativePath).toStdString();
        EXPECT_EQ(fs::relative(input, fs::canonical(in())).string(), relative);
        inputs.insert(relative);
        outputs.insert(
            fs::relative(record_library::nativeFileName(item.outputPath).toStdString(), fs::canonical(out())).string());
    }
    // Both the inputs and the mirrored outputs must cover the old files and the new names alike.
    const std::set<std::string> expected = {"a.nist", "b.NIST", "sub/e.nist", "sub/g.Nist", names[0], names[1], names[2]};
    EXPECT_EQ(inputs, expected);
    EXPECT_EQ(outputs, expected);
}

// --- the run ------------------------------------------------------------------------------------

BatchPlan planOf(std::vector<std::pair<QString, int>> groups)
{
    // Builds a plan without any files on disk. Each item is named after its group's extension plus
    // an index, such as "nist0", under /in and /out, and has no open output folder.
    BatchPlan plan;
    for (const auto& [extension, size] : groups) {
        BatchGroup group;
        group.extension = extension;
        for (int index = 0; index < size; ++index) {
            const QString name = QStringLiteral("%1%2").arg(extension).arg(index);
            group.items.push_back({QStringLiteral("/in/") + name, name, QStringLiteral("/out/") + name, name, nullptr});
        }
        plan.groups.push_back(std::move(group));
    }
    return plan;
}

class BatchRun : public ::testing::Test {
protected:
    void SetUp() override { ensureApplication(); }

    // Runs the event loop until the runner has finished (or a generous limit of turns).
    void runToEnd()
    {
        // The limit of 1000 turns makes a runner that never finishes fail the test instead of
        // hanging it.
        for (int turn = 0; turn < 1000 && runner.isRunning(); ++turn)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
    }

    BatchRunner runner;
    std::vector<BatchProgress> progress;
    std::vector<BatchSummary> summaries;
    QStringList done;

    void listen()
    {
        // Connected before start, so every signal of the run is recorded.
        QObject::connect(&runner, &BatchRunner::progress, [this](const BatchProgress& p) { progress.push_back(p); });
        QObject::connect(&runner, &BatchRunner::finished, [this](const BatchSummary& s) { summaries.push_back(s); });
    }
};

TEST_F(BatchRun, DoesEveryItemAndReportsProgressPerExtension)
{
    listen();
    // The empty "none" group sits between two others, to show that it is skipped without stopping
    // the run.
    ASSERT_TRUE(runner.start(planOf({{"nist", 3}, {"none", 0}, {"eft", 2}}), [this](const BatchItem& item) {
        done.append(item.relativePath);
        return QStringList();
    }));
    // start only schedules the work; nothing runs until the event loop turns.
    EXPECT_TRUE(done.isEmpty()) << "the first item waits for the event loop";
    runToEnd();
    EXPECT_EQ(done, (QStringList{"nist0", "nist1", "nist2", "eft0", "eft1"}));
    std::vector<int> percents;
    for (const BatchProgress& p : progress)
        percents.push_back(p.percent);
    // Percent counts within each group and is rounded down: nist gives 1/3 = 33 and 2/3 = 66, then
    // eft starts again at 1/2 = 50.
    EXPECT_EQ(percents, (std::vector<int>{33, 66, 100, 50, 100}));
    ASSERT_EQ(progress.size(), 5u);
    EXPECT_EQ(progress[3].extension, QStringLiteral("eft"));
    // The group index counts the empty group, so eft is index 2, not 1.
    EXPECT_EQ(progress[3].groupIndex, 2);
    // done and total count across all groups.
    EXPECT_EQ(progress[4].done, 5);
    EXPECT_EQ(progress[4].total, 5);
    ASSERT_EQ(summaries.size(), 1u);
    EXPECT_EQ(summaries[0].total, 5);
    EXPECT_EQ(summaries[0].processed, 5);
    EXPECT_EQ(summaries[0].succeeded, 5);
    EXPECT_FALSE(summaries[0].stopped);
    EXPECT_FALSE(runner.isRunning());
}

TEST_F(BatchRun, TheEventLoopTurnsBetweenItems)
{
    listen();
    bool turned = true;
    // Each item queues a zero-time timer that sets `turned` again; if the next item finds it still
    // false, no event loop turn came between the two items.
    runner.start(planOf({{"nist", 4}}), [&](const BatchItem&) {
        EXPECT_TRUE(turned) << "two items in one turn";
        turned = false;
        QTimer::singleShot(0, &runner, [&turned] { turned = true; });
        return QStringList();
    });
    runToEnd();
    EXPECT_EQ(summaries.size(), 1u);
}

TEST_F(BatchRun, FailuresAreCollectedAndTheRunGoesOn)
{
    listen();
    BatchPlan plan = planOf({{"nist", 4}});
    // A refused entry counts toward the total but is not processed, and it comes first among the
    // failures.
    plan.refused.push_back({QStringLiteral("/in/odd"), {QStringLiteral("refused")}});
    runner.start(std::move(plan), [this](const BatchItem& item) {
        done.append(item.relativePath);
        if (item.relativePath == QLatin1String("nist1") || item.relativePath == QLatin1String("nist3"))
            return QStringList{QStringLiteral("bad ") + item.relativePath, QStringLiteral("second message")};
        return QStringList();
    });
    runToEnd();
    ASSERT_EQ(summaries.size(), 1u);
    const BatchSummary& summary = summaries[0];
    EXPECT_EQ(done.size(), 4);
    EXPECT_EQ(summary.total, 5);
    EXPECT_EQ(summary.processed, 4);
    // Four items were processed and two of them returned messages, which leaves two that
    // succeeded.
    EXPECT_EQ(summary.succeeded, 2);
    ASSERT_EQ(summary.failures.size(), 3u);
    EXPECT_EQ(summary.failures[0].inputPath, QStringLiteral("/in/odd"));
    EXPECT_EQ(summary.failures[1].inputPath, QStringLiteral("/in/nist1"));
    EXPECT_EQ(summary.failures[1].messages, (QStringList{"bad nist1", "second message"}));
    EXPECT_EQ(summary.failures[2].inputPath, QStringLiteral("/in/nist3"));
}

TEST_F(BatchRun, StopOnlySetsTheFlagAndTheRunEndsBeforeTheNextItem)
{
    listen();
    runner.start(planOf({{"nist", 5}}), [this](const BatchItem& item) {
        done.append(item.relativePath);
        return QStringList();
    });
    // Connected after start, which still sees every progress signal because no item has run yet.
    // The stop is asked after the second item: the runner goes on running and no summary is sent
    // until its next turn.
    QObject::connect(&runner, &BatchRunner::progress, [this](const BatchProgress& p) {
        if (p.done == 2) {
            runner.requestStop();
            EXPECT_TRUE(runner.isRunning());
            EXPECT_TRUE(runner.stopRequested());
            EXPECT_TRUE(summaries.empty());
        }
    });
    runToEnd();
    // The third item never starts.
    EXPECT_EQ(done, (QStringList{"nist0", "nist1"}));
    ASSERT_EQ(summaries.size(), 1u);
    EXPECT_TRUE(summaries[0].stopped);
    EXPECT_EQ(summaries[0].processed, 2);

    // A stop asked between items is seen by the next turn.
    summaries.clear();
    done.clear();
    runner.start(planOf({{"nist", 3}}), [this](const BatchItem& item) {
        done.append(item.relativePath);
        return QStringList();
    });
    // The stop is asked before any turn, so no item runs, but the run only ends at the next turn.
    runner.requestStop();
    EXPECT_TRUE(runner.isRunning());
    runToEnd();
    EXPECT_TRUE(done.isEmpty());
    ASSERT_EQ(summaries.size(), 1u);
    EXPECT_TRUE(summaries[0].stopped);
}

TEST_F(BatchRun, StartDuringARunDoesNothing)
{
    listen();
    runner.start(planOf({{"nist", 2}}), [this](const BatchItem& item) {
        done.append(item.relativePath);
        // A second start is refused both from inside an item and from outside between turns; the
        // first plan alone runs.
        EXPECT_FALSE(runner.start(planOf({{"other", 3}}), [](const BatchItem&) { return QStringList(); }));
        return QStringList();
    });
    EXPECT_FALSE(runner.start(planOf({{"other", 3}}), [](const BatchItem&) { return QStringList(); }));
    runToEnd();
    EXPECT_EQ(done, (QStringList{"nist0", "nist1"}));
    EXPECT_EQ(summaries.size(), 1u);
}

TEST_F(BatchRun, StopNowEndsAtOnceBetweenItemsAndAfterTheCurrentOneDuringAnItem)
{
    listen();
    runner.start(planOf({{"nist", 3}}), [](const BatchItem&) { return QStringList(); });
    // Between items stopNow ends the run within the call and sends the summary at once.
    runner.stopNow();
    EXPECT_FALSE(runner.isRunning());
    ASSERT_EQ(summaries.size(), 1u) << "ended within the call";
    EXPECT_TRUE(summaries[0].stopped);
    runToEnd();
    // Further turns send no second summary.
    EXPECT_EQ(summaries.size(), 1u) << "one end only";

    summaries.clear();
    runner.start(planOf({{"nist", 3}}), [this](const BatchItem& item) {
        done.append(item.relativePath);
        // Inside an item stopNow cannot end the run until the item returns; the run then ends with
        // that one item processed.
        runner.stopNow();
        EXPECT_TRUE(runner.isRunning()) << "an item is never cut short";
        return QStringList();
    });
    runToEnd();
    EXPECT_EQ(done, QStringList{"nist0"});
    ASSERT_EQ(summaries.size(), 1u);
    EXPECT_EQ(summaries[0].processed, 1);
}

TEST_F(BatchRun, AnEventLoopInsideAnItemDoesNotStartTheNextItem)
{
    listen();
    int depth = 0;
    int deepest = 0;
    runner.start(planOf({{"nist", 3}}), [&](const BatchItem&) {
        ++depth;
        deepest = std::max(deepest, depth);
        // What a modal box does: an event loop of its own.
        QEventLoop loop;
        QTimer::singleShot(0, &loop, &QEventLoop::quit);
        loop.exec();
        --depth;
        return QStringList();
    });
    runToEnd();
    EXPECT_EQ(deepest, 1);
    ASSERT_EQ(summaries.size(), 1u);
    EXPECT_EQ(summaries[0].processed, 3);
}

TEST_F(BatchRun, AnEmptyPlanFinishesAtTheNextTurn)
{
    listen();
    // Even with nothing to do, the summary comes at the next turn and not within start.
    runner.start(BatchPlan{}, [](const BatchItem&) { return QStringList(); });
    EXPECT_TRUE(summaries.empty());
    runToEnd();
    ASSERT_EQ(summaries.size(), 1u);
    EXPECT_EQ(summaries[0].total, 0);
    EXPECT_FALSE(summaries[0].stopped);
}

}  // namespace
}  // namespace window_support
