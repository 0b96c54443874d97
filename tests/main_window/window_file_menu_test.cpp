// The File menu, the caption with its modified mark, the close prompt and the settings written on
// closing, as tables of user actions and outcomes.
#include "window_fixture.h"

#include "main_window/file_names.h"
#include "record_library/model/native_file_names.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using window_support::FileChoice;
using main_window::MainNISTForm;

// Every expected caption starts with the product caption. A current file adds " - name" and an
// unsaved change adds a trailing "*".
const QString P = MainNISTForm::ProductCaption;
constexpr auto Yes = QMessageBox::Yes;
constexpr auto No = QMessageBox::No;
constexpr auto Cancel = QMessageBox::Cancel;
// The unsaved-changes question exactly as shown, with the CRLF line break the program's messages
// use.
const QString kUnsaved = QStringLiteral("File has been not saved.\r\nDo you want to save the changes to the file?");

// Returns an empty array when the file cannot be opened, so a missing file compares equal to an
// empty one.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What a scenario must leave behind. modified is compared with FileModified(), which is 0 or 1
// here.
struct Outcome {
    QString caption;
    int modified;
    QString currentFile;          // "" none; a name: tempFile(name); "@name": testFile(name)
    std::vector<QString> texts;   // messages shown, in order
    std::set<std::string> written;  // files in the temporary folder afterwards
};

// One scenario: its description for the trace, the actions run on a fresh window, and the expected
// outcome.
struct Scenario {
    const char* actions;
    std::function<void(MainWindowTest&, MainNISTForm&)> run;
    Outcome outcome;
};

// Helpers over the fixture's fakes. files.answers and messages.answers queue the replies the
// window gets when it asks, and files.asked and messages.shown record what it asked.
class FileMenuTest : public MainWindowTest {
public:
    // A failed open is recorded as a test failure, but the scenario goes on so that its outcome is
    // still compared.
    void open(MainNISTForm& window, const char* name) { EXPECT_TRUE(window.FileOpen1Accept(testFile(name))); }
    // type-4-slaps.an2 open with an unsaved change.
    void openEdited(MainNISTForm& window)
    {
        open(window, "type-4-slaps.an2");
        // Marks an unsaved change directly instead of editing a record.
        window.SetFileModified(1);
    }
    // Queues one save dialog reply: the name as the user typed it and the filter index chosen.
    void answerSave(const QString& name, int filter) { files.answers.push_back(FileChoice{name, filter}); }
    // Lists names one level deep only, so a folder the save created would show as its bare name.
    std::set<std::string> writtenFiles() const
    {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(temp.path()))
            names.insert(entry.path().filename().string());
        return names;
    }
    // A new window over a fresh library, an empty temporary folder and unused fakes.
    std::unique_ptr<MainNISTForm> freshWindow()
    {
        // Resetting the library keeps the previous scenario's transaction from leaking in.
        // Emptying the folder means writtenFiles sees only this scenario's files.
        record_library::resetRecordLibrary();
        for (const auto& entry : std::filesystem::directory_iterator(temp.path()))
            std::filesystem::remove_all(entry.path());
        messages = {};
        files = {};
        return makeWindow();
    }
    // Save As b.txt with filter 1 while b.nist holds "old"; the overwrite question gets `answer`.
    bool saveAsOverOldFile(MainNISTForm& window, QMessageBox::StandardButton answer)
    {
        // With filter 1, b.txt becomes b.nist, so the old file is the target and the overwrite
        // question comes first. Its one answer is queued before the dialog reply.
        QFile old(tempFile("b.nist"));
        EXPECT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.close();
        messages.answers = {answer};
        answerSave(tempFile("b.txt"), 1);
        return window.MenuSaveAsNISTClick();
    }
    // A folder that cannot be made: its parent is a file.
    QString unwritable(const char* name)
    {
        // An empty file named blocker stands where a folder is needed, so blocker/sub cannot be
        // made and the save must fail; blocker itself then counts among the written files.
        QFile blocker(tempFile("blocker"));
        EXPECT_TRUE(blocker.open(QIODevice::WriteOnly));
        return tempFile("blocker") + QStringLiteral("/sub/") + QLatin1String(name);
    }
};

TEST_F(FileMenuTest, CaptionModifiedMarkAndSafeBehaviours)
{
    const Scenario scenarios[] = {
        {"start", [](auto&, auto&) {}, {P, 0, "", {}, {}}},
        {"New", [](auto&, auto& w) { w.MenuNewClick(); }, {P + " - untitled.nist", 0, "", {}, {}}},
        {"Open", [](auto& t, auto& w) { static_cast<FileMenuTest&>(t).open(w, "type-4-slaps.an2"); },
         {P + " - type-4-slaps.an2", 0, "@type-4-slaps.an2", {}, {}}},
        {"Open, edit",
         [](auto& t, auto& w) {
             static_cast<FileMenuTest&>(t).openEdited(w);
         },
         {P + " - type-4-slaps.an2*", 1, "@type-4-slaps.an2", {}, {}}},
        {"Open, Save As a (filter 1), edit, Save",
         [](auto& t, auto& w) {
             auto& f = static_cast<FileMenuTest&>(t);
             f.open(w, "type-4-slaps.an2");
             // Filter 1 adds .nist to a name without an extension. After Save As that file is
             // current, so the later Save writes it without asking for a name.
             f.answerSave(f.tempFile("a"), 1);
             EXPECT_TRUE(w.MenuSaveAsNISTClick());
             w.SetFileModified(1);
             EXPECT_TRUE(w.MenuSaveNISTClick());
         },
         {P + " - a.nist", 0, "a.nist", {}, {"a.nist"}}},
        {"Open, edit, open a missing file: the old transaction stays",
         [](auto& t, auto& w) {
             static_cast<FileMenuTest&>(t).openEdited(w);
             // No declines to save, so the open goes ahead to the missing file. Its failure must
             // keep the edited transaction: its pages, its four Type-4 items and the mark.
             t.messages.answers = {No};
             EXPECT_FALSE(w.FileOpen1Accept(t.tempFile("missing.an2")));
             EXPECT_EQ(t.messages.shown.back().text,
                       QStringLiteral("Error: file not found. Unable to read file:\r\n") + t.tempFile("missing.an2"));
             EXPECT_EQ(visibleTypes(w), (std::set<int>{1, 2, 4}));
             EXPECT_EQ(listItems(w, 4).size(), 4);
         },
         {P + " - type-4-slaps.an2*", 1, "@type-4-slaps.an2", {kUnsaved, "*"}, {}}},
        {"Open a file that is no transaction file",
         [](auto& t, auto& w) {
             // The junk file stays in the folder. The failed open leaves no current file and only
             // the Type-1 page.
             QFile junk(t.tempFile("junk.an2"));
             ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
             junk.write("not a transaction file");
             junk.close();
             EXPECT_FALSE(w.FileOpen1Accept(t.tempFile("junk.an2")));
             EXPECT_EQ(visibleTypes(w), std::set<int>{1});
         },
         {P, 0, "", {"*"}, {"junk.an2"}}},
        {"New, edit, Save asks for a name",
         [](auto& t, auto& w) {
             auto& f = static_cast<FileMenuTest&>(t);
             w.MenuNewClick();
             w.SetFileModified(1);
             // Save on an untitled transaction asks for a name exactly once, and filter 2 adds
             // .an2.
             f.answerSave(f.tempFile("n"), 2);
             EXPECT_TRUE(w.MenuSaveNISTClick());
             EXPECT_EQ(t.files.asked.size(), 1u);
         },
         {P + " - n.an2", 0, "n.an2", {}, {"n.an2"}}},
        {"New, edit, Save, cancel the dialog",
         [](auto&, auto& w) {
             w.MenuNewClick();
             w.SetFileModified(1);
             // No reply is queued, so the save dialog is taken as cancelled: nothing is written
             // and the mark stays.
             EXPECT_FALSE(w.MenuSaveNISTClick());
         },
         {P + " - untitled.nist*", 1, "", {}, {}}},
        {"Open, edit, Save As into a folder that cannot be made: the mark stays",
         [](auto& t, auto& w) {
             auto& f = static_cast<FileMenuTest&>(t);
             f.openEdited(w);
             f.answerSave(f.unwritable("x"), 1);
             EXPECT_FALSE(w.MenuSaveAsNISTClick());
         },
         {P + " - type-4-slaps.an2*", 1, "@type-4-slaps.an2", {"*"}, {"blocker"}}},
        {"Save As x.txt with filter 1 writes x.nist, with filter 3 x.txt",
         [](auto& t, auto& w) {
             auto& f = static_cast<FileMenuTest&>(t);
             // With filter 1, x.txt loses .txt for .nist; with filter 3 it is written as typed.
             // The second dialog opens on the first one's filter but with an empty name.
             f.answerSave(f.tempFile("x.txt"), 1);
             EXPECT_TRUE(w.MenuSaveAsNISTClick());
             f.answerSave(f.tempFile("x.txt"), 3);
             EXPECT_TRUE(w.MenuSaveAsNISTClick());
             EXPECT_EQ(t.files.asked.back().filterIndex, 1);  // the dialog remembers its filter...
             EXPECT_EQ(t.files.asked.back().fileName, QString());  // ...but not the name
         },
         {P + " - x.txt", 0, "x.txt", {}, {"x.txt", "x.nist"}}},
        {"Open, Save As x.an2 and X.EFT typed with filter 1: written as typed",
         [](auto& t, auto& w) {
             auto& f = static_cast<FileMenuTest&>(t);
             f.open(w, "type-4-slaps.an2");
             // Triggered through the menu action as a user would. Filter 1 keeps a name that
             // already ends in .EFT or .an2 in either case, and the copy equals the source byte
             // for byte.
             QAction* saveAs = w.template findChild<QAction*>(QStringLiteral("MenuSaveAsNIST"));
             f.answerSave(f.tempFile("X.EFT"), 1);
             saveAs->trigger();
             f.answerSave(f.tempFile("x.an2"), 1);
             saveAs->trigger();
             EXPECT_EQ(t.files.asked.back().filterIndex, 1);
             EXPECT_EQ(contents(f.tempFile("x.an2")), contents(testFile("type-4-slaps.an2")));
         },
         {P + " - x.an2", 0, "x.an2", {}, {"X.EFT", "x.an2"}}},
        {"Save As b.txt (filter 1) over an existing b.nist: No keeps it",
         [](auto& t, auto& w) {
             auto& f = static_cast<FileMenuTest&>(t);
             // No leaves b.nist with its old bytes. Nothing became current, so the caption stays
             // bare.
             EXPECT_FALSE(f.saveAsOverOldFile(w, No));
             EXPECT_EQ(contents(f.tempFile("b.nist")), QByteArray("old"));
         },
         {P, 0, "", {"b.nist already exists.\r\nDo you want to replace it?"}, {"b.nist"}}},
        {"Save As b.txt (filter 1) over an existing b.nist: Yes replaces it",
         [](auto& t, auto& w) {
             auto& f = static_cast<FileMenuTest&>(t);
             EXPECT_TRUE(f.saveAsOverOldFile(w, Yes));
             EXPECT_NE(contents(f.tempFile("b.nist")), QByteArray("old"));
         },
         {P + " - b.nist", 0, "b.nist", {"b.nist already exists.\r\nDo you want to replace it?"}, {"b.nist"}}},
        {"Open a, Save As b.an2, open c, edit, Save: c is written, b left alone",
         [](auto& t, auto& w) {
             auto& f = static_cast<FileMenuTest&>(t);
             // The new transaction is written to c.nist first. b.an2 is taken from the opened test
             // file. Saving c later must leave b's bytes as they were.
             f.answerSave(f.tempFile("c.nist"), 1);
             EXPECT_TRUE(w.MenuSaveAsNISTClick());  // c: the new transaction
             f.open(w, "type-4-slaps.an2");
             f.answerSave(f.tempFile("b"), 2);
             EXPECT_TRUE(w.MenuSaveAsNISTClick());
             const QByteArray b = contents(f.tempFile("b.an2"));
             EXPECT_TRUE(w.FileOpen1Accept(f.tempFile("c.nist")));
             w.SetFileModified(1);
             EXPECT_TRUE(w.MenuSaveNISTClick());
             EXPECT_EQ(contents(f.tempFile("b.an2")), b);
         },
         {P + " - c.nist", 0, "c.nist", {}, {"b.an2", "c.nist"}}},
        {"Edit, Open: Yes saves first",
         [](auto& t, auto& w) {
             auto& f = static_cast<FileMenuTest&>(t);
             // Yes saves the edited new transaction to first.nist before the other file opens,
             // which clears the mark.
             w.SetFileModified(1);
             t.messages.answers = {Yes};
             f.answerSave(f.tempFile("first"), 1);
             f.open(w, "type-17-iris.an2");
         },
         {P + " - type-17-iris.an2", 0, "@type-17-iris.an2", {kUnsaved}, {"first.nist"}}},
    };
    for (const Scenario& scenario : scenarios) {
        SCOPED_TRACE(scenario.actions);
        // Each scenario gets a fresh window, library and folder, so scenarios do not depend on
        // their order.
        auto window = freshWindow();
        scenario.run(*this, *window);
        const Outcome& expected = scenario.outcome;
        EXPECT_EQ(window->windowTitle(), expected.caption);
        EXPECT_EQ(window->FileModified(), expected.modified);
        // "@name" stands for a reference file, another name for a file in the temporary folder,
        // and "" for no current file.
        const QString current = expected.currentFile.isEmpty() ? QString()
                                : expected.currentFile.startsWith('@')
                                    ? testFile(expected.currentFile.mid(1).toUtf8().constData())
                                    : tempFile(expected.currentFile.toUtf8().constData());
        EXPECT_EQ(window->CurrentFileName(), current);
        const auto shown = messages.texts();
        // The count must match exactly, so an extra or missing message fails even where the text
        // is "*".
        ASSERT_EQ(shown.size(), expected.texts.size());
        for (std::size_t i = 0; i < shown.size(); ++i)
            if (expected.texts[i] != "*") {  // "*": the library's own reason
                EXPECT_EQ(shown[i], expected.texts[i]);
            }
        EXPECT_EQ(writtenFiles(), expected.written);
        // No scenario may leave the wait cursor or a disabled page control behind, not even one
        // whose open or save failed.
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        EXPECT_TRUE(window->pageControl()->isEnabled());
    }
}

// A file that ends inside a record (type-10-branded-tattoo-mark.an2 cut after "2.002:0", inside its
// Type-2 record's IDC "00"): Save As says so before anything is written. No: no dialog, nothing
// written; Yes: the copy is the cut file byte for byte.
TEST_F(FileMenuTest, SaveAsOfACutFileSaysSoFirst)
{
    QByteArray cut = contents(testFile("type-10-branded-tattoo-mark.an2"));
    // Pins the offset so that a changed reference file fails here instead of being cut somewhere
    // else.
    ASSERT_EQ(cut.indexOf("2.002:00"), 194);
    cut.truncate(194 + 7);
    QFile file(tempFile("cut.an2"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(cut);
    file.close();

    auto window = makeWindow();
    // Opened through the Open action with a queued dialog reply, as a user would open it.
    files.answers.push_back(FileChoice{tempFile("cut.an2"), 1});
    window->findChild<QAction*>(QStringLiteral("MenuOpenNIST"))->trigger();
    ASSERT_EQ(window->CurrentFileName(), tempFile("cut.an2"));
    // Drops what opening recorded, so the counts below belong to Save As alone.
    messages.shown.clear();
    files.asked.clear();
    const QString question = QStringLiteral("The NIST file is cut off: it ends inside the Type-2 record, IDC = 00.\r\n"
                                            "It is saved as it is, with the missing bytes still missing.\r\n"
                                            "Do you want to save it?");
    QAction* saveAs = window->findChild<QAction*>(QStringLiteral("MenuSaveAsNIST"));

    // A dialog reply is queued as well. It must stay unused, because the question comes before any
    // name is asked.
    messages.answers = {No};
    files.answers.push_back(FileChoice{tempFile("copy.an2"), 1});
    saveAs->trigger();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, question);
    EXPECT_EQ(messages.shown[0].buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(messages.shown[0].icon, QMessageBox::Warning);
    EXPECT_TRUE(files.asked.empty()) << "no name is asked for";
    EXPECT_FALSE(QFile::exists(tempFile("copy.an2")));
    EXPECT_EQ(window->CurrentFileName(), tempFile("cut.an2"));

    messages.shown.clear();
    messages.answers = {Yes};
    // The copy.an2 reply queued earlier is still waiting, so Yes goes on to the dialog and writes
    // the cut bytes unchanged.
    saveAs->trigger();
    EXPECT_EQ(messages.texts(), std::vector<QString>{question});
    EXPECT_EQ(files.asked.size(), 1u);
    EXPECT_EQ(contents(tempFile("copy.an2")), cut);
    EXPECT_EQ(window->CurrentFileName(), tempFile("copy.an2"));
}

TEST_F(FileMenuTest, NewAsksBeforeDiscardingUnsavedChanges)
{
    struct Case {
        QMessageBox::StandardButton answer;  // Yes: then the save dialog is cancelled
        bool started;
    };
    // Only No starts the new transaction. Cancel, and Yes followed by a cancelled save dialog,
    // both keep the edited file with its mark and pages.
    for (const Case& c : {Case{Cancel, false}, Case{Yes, false}, Case{No, true}}) {
        SCOPED_TRACE(c.answer);
        auto window = freshWindow();
        openEdited(*window);
        messages.answers = {c.answer};
        EXPECT_EQ(window->MenuNewClick(), c.started);
        // The question is asked exactly once in every case.
        EXPECT_EQ(messages.texts(), std::vector<QString>{kUnsaved});
        EXPECT_EQ(window->windowTitle(), c.started ? P + " - untitled.nist" : P + " - type-4-slaps.an2*");
        EXPECT_EQ(window->FileModified(), c.started ? 0 : 1);
        const std::set<int> types = c.started ? std::set<int>{1} : std::set<int>{1, 2, 4};
        EXPECT_EQ(visibleTypes(*window), types);
    }
}

TEST_F(FileMenuTest, OpenShowsTheWaitCursorAndDisablesTheWindowWhileItWorks)
{
    auto window = makeWindow();
    bool enabledDuringOpen = true;
    bool fileMenuEnabledDuringOpen = true;
    Qt::CursorShape cursor = Qt::ArrowCursor;
    QString caption;
    // The fake message box is shown while the open is still at work. Its hook therefore captures
    // the window's state during the work: disabled, with a wait cursor and a waiting caption.
    messages.onShow = [&](const window_support::MessageRequest& request) {
        enabledDuringOpen = window->pageControl()->isEnabled();
        fileMenuEnabledDuringOpen = window->findChild<QMenu*>(QStringLiteral("MenuFileNIST"))->menuAction()->isEnabled();
        cursor = QApplication::overrideCursor() ? QApplication::overrideCursor()->shape() : Qt::ArrowCursor;
        caption = window->windowTitle();
        EXPECT_EQ(request.caption, QStringLiteral("Tessarine Error"));
        EXPECT_EQ(request.icon, QMessageBox::NoIcon);
    };
    // gone.nist does not exist, so the open fails with an error. Afterwards the window must be
    // enabled again, the cursor restored and the caption bare.
    EXPECT_FALSE(window->FileOpen1Accept(tempFile("gone.nist")));
    EXPECT_FALSE(enabledDuringOpen);
    EXPECT_FALSE(fileMenuEnabledDuringOpen);
    EXPECT_EQ(cursor, Qt::WaitCursor);
    EXPECT_EQ(caption, QStringLiteral("Please wait... Processing file - gone.nist"));
    EXPECT_TRUE(window->pageControl()->isEnabled());
    EXPECT_TRUE(window->findChild<QMenu*>(QStringLiteral("MenuFileNIST"))->menuAction()->isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(window->windowTitle(), P);
}

TEST_F(FileMenuTest, ClosingAsksOnlyWithUnsavedChangesAndStaysOpenUnlessSaved)
{
    struct Case {
        const char* name;
        bool modified;
        std::deque<QMessageBox::StandardButton> answers;
        std::optional<FileChoice> saveAs;  // the save dialog's answer ("" name: unwritable folder)
        bool closes;
        std::set<std::string> written;
    };
    // The question comes only with unsaved changes. Cancel, a cancelled save and a failed save
    // keep the window open; No closes it without writing.
    const Case cases[] = {
        {"no changes: no question", false, {}, std::nullopt, true, {}},
        {"Cancel", true, {Cancel}, std::nullopt, false, {}},
        {"No", true, {No}, std::nullopt, true, {}},
        {"Yes, then cancel the save dialog", true, {Yes}, std::nullopt, false, {}},
        {"Yes, the save fails", true, {Yes}, FileChoice{QString(), 1}, false, {"blocker"}},
        {"Yes, saved as s.an2 (filter 2)", true, {Yes}, FileChoice{QStringLiteral("s"), 2}, true, {"s.an2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto window = freshWindow();
        window->show();
        // The closed signal shows that the close went through, and that it happened once.
        QSignalSpy closed(window.get(), &MainNISTForm::closed);
        window->SetFileModified(c.modified ? 1 : 0);
        messages.answers = c.answers;
        if (c.saveAs)
            files.answers.push_back(FileChoice{
                c.saveAs->fileName.isEmpty() ? unwritable("x") : tempFile(c.saveAs->fileName.toUtf8().constData()),
                c.saveAs->filterIndex});
        // close() returns whether the window closed, and this must agree with the signal and with
        // visibility.
        EXPECT_EQ(window->close(), c.closes);
        EXPECT_EQ(closed.count(), c.closes ? 1 : 0);
        EXPECT_EQ(window->isVisible(), !c.closes);
        if (c.modified) {
            ASSERT_FALSE(messages.shown.empty());
            EXPECT_EQ(messages.shown[0].text, kUnsaved);
            EXPECT_EQ(messages.shown[0].caption, QStringLiteral("Quorstel"));
            EXPECT_EQ(messages.shown[0].buttons, Yes | No | Cancel);
        } else {
            EXPECT_TRUE(messages.shown.empty());
        }
        // The save dialog reached from closing opens on filter 1 and offers three filters, fewer
        // than the five that Open offers.
        if (!files.asked.empty()) {
            EXPECT_EQ(files.asked[0].filterIndex, 1);
            EXPECT_EQ(files.asked[0].filters.size(), 3);
        }
        EXPECT_EQ(writtenFiles(), c.written);
    }
}

TEST_F(FileMenuTest, SettingsAreWrittenOnCloseOnlyWhereTheyDiffer)
{
    struct Case {
        const char* name;
        const char* before;  // nullptr: no settings file
        std::function<void(FileMenuTest&, MainNISTForm&)> run;
        const char* after;   // nullptr: no settings file
    };
    // Settings are written on every close, even one that the user cancels.
    const Case cases[] = {
        {"nothing changed: no file", nullptr, [](auto&, auto&) {}, nullptr},
        {"Type-2 scheme changed without a Type-2 record: not written", nullptr,
         [](auto&, auto& w) { w.page(2)->comboBox()->setCurrentIndex(2); }, nullptr},
        {"Type-2 scheme changed with a Type-2 record", nullptr,
         [](auto& t, auto& w) {
             t.open(w, "type-17-iris.an2");
             w.page(2)->comboBox()->setCurrentIndex(2);
             // Switching to page 1 keeps active_page at its default, so the Type-2 key is the only
             // one that differs.
             w.pageControl()->setCurrentWidget(w.page(1));
         },
         "[Type2]\nType2FieldNames=2\n"},
        {"Type2FieldNames=5 is rewritten as 0 when a Type-2 record is present", "[Type2]\nType2FieldNames=5\n",
         [](auto& t, auto& w) {
             // The stored 5 leaves the combo box at 0. Writing then puts 0 back because it differs
             // from the 5 in the file.
             EXPECT_EQ(w.page(2)->comboBox()->currentIndex(), 0);
             t.open(w, "type-17-iris.an2");
             EXPECT_EQ(gridValue(w, 2, 3, 2), QStringLiteral("User-defined field"));
             w.pageControl()->setCurrentWidget(w.page(1));
         },
         "[Type2]\nType2FieldNames=0\n"},
        {"the page shown at closing", "[View]\nactive_page=1\n",
         [](auto& t, auto& w) { t.open(w, "type-17-iris.an2"); w.pageControl()->setCurrentWidget(w.page(17)); },
         "[View]\nactive_page=17\n"},
        {"the About page keeps the stored page", "[View]\nactive_page=17\n",
         [](auto& t, auto& w) {
             t.open(w, "type-17-iris.an2");
             // The About page is shown and made current, yet closing keeps the stored 17 instead
             // of writing that page.
             QWidget* about = w.template findChild<QWidget*>(QStringLiteral("TabSheetNISTAbout"));
             w.setPageShown(about, true);
             w.pageControl()->setCurrentWidget(about);
             ASSERT_EQ(w.pageControl()->currentWidget(), about);
         },
         "[View]\nactive_page=17\n"},
        {"the view mode in force, only for the fingerprint types present", nullptr,
         [](auto& t, auto& w) {
             t.open(w, "type-4-slaps.an2");
             w.page(4)->comboBox()->setCurrentIndex(2);
             w.pageControl()->setCurrentWidget(w.page(1));
         },
         "[Type4]\nType4ScreenViewType=2\n"},
        {"cancelling the close still writes", nullptr,
         [](auto& t, auto& w) {
             t.open(w, "type-17-iris.an2");
             w.SetFileModified(1);
             w.pageControl()->setCurrentWidget(w.page(17));
             // Cancel refuses the close at the unsaved-changes question, but the settings are
             // still written.
             t.messages.answers = {Cancel};
         },
         "[View]\nactive_page=17\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        record_library::resetRecordLibrary();
        QFile::remove(iniPath());
        if (c.before) {
            // The settings folder is created first, because QFile does not create missing parent
            // folders.
            QDir().mkpath(QFileInfo(iniPath()).absolutePath());
            QFile ini(iniPath());
            ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
            ini.write(c.before);
        }
        messages = {};
        auto window = makeWindow();
        c.run(*this, *window);
        window->close();
        EXPECT_EQ(QFile::exists(iniPath()), c.after != nullptr);
        if (c.after) {
            EXPECT_EQ(contents(iniPath()), QByteArray(c.after));
        }
    }
}

TEST_F(FileMenuTest, CommandLineFileOpensOnceAfterOneSecond)
{
    // The file is handed over as a command-line name would be.
    auto window = makeWindow(testFile("type-4-slaps.an2"));
    window->show();
    const QTimer* timer = window->findChild<QTimer*>(QStringLiteral("DelayedOpenFileTimer"));
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isActive());
    EXPECT_TRUE(timer->isSingleShot());
    // A one-second single shot; until it fires, the caption is bare and the Type-1 grid is empty.
    EXPECT_EQ(timer->interval(), 1000);
    EXPECT_EQ(window->windowTitle(), P);
    EXPECT_EQ(visibleTypes(*window), std::set<int>{1});
    EXPECT_EQ(gridValue(*window, 1, 2), QString());
    // Waits up to five seconds for the timer to open the file, then checks that it did not start
    // again.
    QTRY_VERIFY_WITH_TIMEOUT(visibleTypes(*window).count(4) == 1, 5000);
    EXPECT_EQ(window->windowTitle(), P + " - type-4-slaps.an2");
    EXPECT_EQ(gridValue(*window, 1, 2), QStringLiteral("0400"));
    EXPECT_FALSE(timer->isActive());
}

// A name on the command line is the system's bytes and need not be UTF-8 (a Latin-1 name from an
// older system): the file opens, the caption shows each byte that is no text as U+FFFD, and the
// file keeps its name's bytes, also when it is saved.
TEST_F(FileMenuTest, ACommandLineFileWhoseNameIsNotUtf8Opens)
{
    test_support::TempDir dir;
    // The name holds bytes that are not valid UTF-8.
    const std::filesystem::path path = dir.path() / "lat\xE9 \xFF.an2";
    std::filesystem::copy_file(testFile("type-4-slaps.an2").toStdString(), path);
    const std::string argument = path.string();
    const char* argv[] = {"quorstel", argument.c_str()};
    // argc is 2, with the program name first and the file name second.
    auto window = makeWindow(record_library::commandLineFileName(2, argv));
    window->show();
    // Also stops waiting on any message, so a failed open fails fast on the empty-message check.
    QTRY_VERIFY_WITH_TIMEOUT(visibleTypes(*window).count(4) == 1 || !messages.shown.empty(), 5000);
    EXPECT_EQ(messages.texts(), std::vector<QString>{});
    EXPECT_EQ(visibleTypes(*window), (std::set<int>{1, 2, 4}));
    EXPECT_EQ(window->windowTitle(), P + QString::fromUtf16(u" - lat\uFFFD \uFFFD.an2"));
    EXPECT_EQ(gridValue(*window, 1, 2), QStringLiteral("0400"));
    // Converting the current name back to native form must give the original bytes.
    EXPECT_EQ(record_library::nativeFileName(window->CurrentFileName()).toStdString(), argument);
    // Save writes that file again, under no other name.
    std::filesystem::resize_file(path, 0);
    ASSERT_TRUE(window->MenuSaveNISTClick());
    EXPECT_TRUE(test_support::read_file(path) == test_support::read_file(testFile("type-4-slaps.an2").toStdString()));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

// A relative name from the command line is taken in the working folder, once: the window's
// dialogs start from the file's own folder. Links keep the user's name for them; a ".." is taken
// out only where that names the same file.
TEST_F(FileMenuTest, ACommandLineNameIsMadeAbsoluteAsTheUserNamedIt)
{
    // Made canonical so that links in the temporary path do not appear in the expected names.
    const std::filesystem::path root = std::filesystem::canonical(temp.path());
    std::filesystem::create_directories(root / "in");
    std::filesystem::create_directories(root / "deep" / "sub");
    std::filesystem::copy_file(testFile("type-8-sig.an2").toStdString(), root / "in" / "t.an2");
    // link leads to deep/sub, so a ".." after it means deep, not root.
    std::filesystem::create_directory_symlink(root / "deep" / "sub", root / "link");
    test_support::write_file(root / "file", {'x'});
    const QString R = QString::fromStdString(root.string());
    // "." and doubled slashes are dropped, and a trailing slash goes. A ".." is removed only after
    // a real folder; after a link, a missing folder or a file it stays. An absolute name is only
    // tidied, and an empty name stays empty.
    const struct {
        QString given;
        QString absolute;
    } cases[] = {
        {"in/t.an2", R + "/in/t.an2"},
        {"./in//./t.an2", R + "/in/t.an2"},
        {"in/../in/t.an2", R + "/in/t.an2"},
        {"in/", R + "/in"},
        {R + "/./in/t.an2", R + "/in/t.an2"},
        {"link/t.an2", R + "/link/t.an2"},
        {"link/../x.an2", R + "/link/../x.an2"},  // in deep/, where the link leads
        {"missing/../x.an2", R + "/missing/../x.an2"},
        {"file/../x", R + "/file/../x"},
        {"/proc/self/fd/0", "/proc/self/fd/0"},
        {"", ""},
    };
    {
        const test_support::ScopedWorkingFolder working(root);
        for (const auto& c : cases)
            EXPECT_EQ(main_window::absoluteFileName(c.given), c.absolute) << c.given.toStdString();
    }
    // The working folder as the shell names it, through a link, while $PWD is still that folder.
    {
        const test_support::ScopedWorkingFolder working(root / "link");
        EXPECT_EQ(main_window::absoluteFileName("x.an2"), R + "/link/x.an2");
        EXPECT_EQ(main_window::absoluteFileName("../x.an2"), R + "/link/../x.an2");
    }
    {
        // Here the second argument names a folder other than the working one, and the result falls
        // back on the working folder's real path, deep/sub.
        const test_support::ScopedWorkingFolder working(root / "link", (root / "in").string());
        EXPECT_EQ(main_window::absoluteFileName("x.an2"), R + "/deep/sub/x.an2");
    }
    // A working folder whose name's bytes are no UTF-8 keeps them.
    const std::filesystem::path latin = root / "lat\xE9";
    std::filesystem::create_directory(latin);
    {
        const test_support::ScopedWorkingFolder working(latin);
        // Built from raw bytes that are not UTF-8; the absolute name must keep them unchanged when
        // turned back into native form.
        EXPECT_EQ(record_library::nativeFileName(main_window::absoluteFileName(
                      record_library::fileNameFromNative(QByteArrayView("\xFFx.an2")))).toStdString(),
                  (latin / "\xFFx.an2").string());
    }

    // Made absolute inside root, then opened with the working folder restored, so only the
    // absolute name leads the dialog back to the file's folder.
    QString opened;
    {
        const test_support::ScopedWorkingFolder working(root);
        opened = main_window::absoluteFileName(QStringLiteral("in/t.an2"));
    }
    auto window = makeWindow(opened);
    window->show();
    QTRY_VERIFY_WITH_TIMEOUT(visibleTypes(*window).count(8) == 1 || !messages.shown.empty(), 5000);
    EXPECT_EQ(messages.texts(), std::vector<QString>{});
    // A nullopt reply cancels the dialog, so Open returns false after recording where the dialog
    // started.
    files.answers.push_back(std::nullopt);
    EXPECT_FALSE(window->MenuOpenNISTClick());
    ASSERT_FALSE(files.asked.empty());
    EXPECT_EQ(files.asked.back().fileName, R + "/in/t.an2");
}

// A FIFO nobody writes to, and a pipe holding a whole transaction (as the shell gives
// <(zcat x.an2.gz)), named on the command line: the open ends with the reason and the window goes on
// with its new transaction.
TEST_F(FileMenuTest, ACommandLineFileThatIsNoRegularFileIsRefused)
{
    test_support::TempDir dir;
    const QString fifo = QString::fromStdString((dir.path() / "waiting.an2").string());
    // A FIFO with no writer: a plain open for reading blocks until a writer comes, so reading it
    // would hang the test.
    ASSERT_EQ(mkfifo(fifo.toUtf8().constData(), 0600), 0);
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const QByteArray held = contents(testFile("type-5.an2"));
    // Stays below the usual 64 KiB pipe buffer, so the write below cannot block with no reader.
    ASSERT_LT(held.size(), 65536) << "the pipe holds it all";
    ASSERT_EQ(write(ends[1], held.constData(), static_cast<std::size_t>(held.size())), held.size());
    // Names the pipe's read end by a /proc/self/fd path, the way a shell's process substitution
    // does.
    const QString piped = QStringLiteral("/proc/self/fd/%1").arg(ends[0]);
    for (const QString& name : {fifo, piped}) {
        SCOPED_TRACE(name.toStdString());
        messages.shown.clear();
        auto window = makeWindow(name);
        window->show();
        QTRY_VERIFY_WITH_TIMEOUT(!messages.shown.empty(), 5000);
        EXPECT_EQ(messages.texts(),
                  std::vector<QString>{"Error: not a regular file (a pipe, socket or device). Unable to read file:\r\n" +
                                       name});
        EXPECT_EQ(window->windowTitle(), P);
        EXPECT_EQ(visibleTypes(*window), std::set<int>{1});
        // Each window is closed before the next one is made.
        window->close();
    }
    // Both pipe ends are closed only after both names have been tried.
    close(ends[0]);
    close(ends[1]);
}

TEST_F(FileMenuTest, MenusCallTheirWindows)
{
    auto window = makeWindow();
    window->findChild<QAction*>(QStringLiteral("MenuFileConverterNIST"))->trigger();
    // links counts calls on the fake; the converter menu must call the batch extractor once.
    EXPECT_EQ(links.batchExtractor, 1);
    files.answers.push_back(FileChoice{testFile("type-17-iris.an2"), 1});
    window->findChild<QAction*>(QStringLiteral("MenuOpenNIST"))->trigger();
    ASSERT_EQ(files.asked.size(), 1u);
    // Open offers five filters and loads the chosen file's pages.
    EXPECT_EQ(files.asked[0].filters.size(), 5);
    EXPECT_EQ(visibleTypes(*window), (std::set<int>{1, 2, 17}));
    EXPECT_EQ(window->findChild<QAction*>(QStringLiteral("MenuOpenNIST"))->shortcut(),
              QKeySequence(Qt::CTRL | Qt::Key_O));
    // The NameViewNIST menu stays hidden.
    EXPECT_FALSE(window->findChild<QMenu*>(QStringLiteral("NameViewNIST"))->menuAction()->isVisible());
}

}  // namespace
