// The batch extractor window offscreen: its controls, the check list's rules, the settings read on
// show and written on close, the refusals before a run, the folder buttons, and its idle and
// running states.

#include "batch_fixture.h"

#include "dialogs/batch_extraction.h"
#include "record_library/model/ini_file.h"

#include <QFile>
#include <QLabel>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>

namespace dialogs::testing {
namespace {

// The fixture adds helpers that read the export check list and click it the way a user does. Each
// click helper processes events before the test reads the state.
class BatchExtractorForm : public BatchExtractorTest {
protected:
    QListWidget* list() const { return control<QListWidget>("ExportCheckListBox"); }
    // Returns one entry per list row, true when that row is checked.
    std::vector<bool> checks() const
    {
        std::vector<bool> result;
        for (int row = 0; row < list()->count(); ++row)
            result.push_back(list()->item(row)->checkState() == Qt::Checked);
        return result;
    }
    // Builds the 25-row state with rows 11 and 12 always false, since those items are disabled;
    // every other row takes value.
    static std::vector<bool> allEnabled(bool value)
    {
        std::vector<bool> result(25, value);
        result[11] = result[12] = false;
        return result;
    }
    // The types whose flag is set, of those the export writes.
    std::set<int> exportedTypes() const
    {
        std::set<int> types;
        // exportFlags is indexed by type number, not by list row. Only these sixteen types are
        // checked.
        for (int type : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 13, 14, 15, 16, 17, 99})
            if (form->exportFlags()[type])
                types.insert(type);
        return types;
    }
    // The rectangle of an item's check box, as the list's style places it.
    QRect checkBoxRect(int row) const
    {
        // The item is scrolled into view first, so visualItemRect gives on-screen coordinates even
        // for rows near the bottom of the list.
        QListWidget* box = list();
        QListWidgetItem* item = box->item(row);
        box->scrollToItem(item);
        // The option is filled the way the list's own item drawing fills it, so the check
        // indicator rectangle matches the real one under any style.
        QStyleOptionViewItem option;
        option.initFrom(box->viewport());
        option.rect = box->visualItemRect(item);
        option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
        option.checkState = item->checkState();
        option.text = item->text();
        option.font = box->font();
        option.widget = box;
        return box->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, box);
    }
    // A click on an item's check box, then on its text, as a user makes them.
    void clickBox(int row)
    {
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, checkBoxRect(row).center());
        QApplication::processEvents();
    }
    void clickText(int row)
    {
        QListWidget* box = list();
        box->scrollToItem(box->item(row));
        const QRect rect = box->visualItemRect(box->item(row));
        // A click 60 pixels right of the check box, at the row's vertical centre, lands on the
        // item's text rather than its box.
        QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, QPoint(checkBoxRect(row).right() + 60, rect.center().y()));
        QApplication::processEvents();
    }
    bool idle() const
    {
        // Idle means Start and Close are enabled and Stop is disabled.
        return control<QPushButton>("StartConversionButton")->isEnabled() &&
               control<QPushButton>("CloseButton")->isEnabled() &&
               !control<QPushButton>("StopConversionButton")->isEnabled();
    }
};

TEST_F(BatchExtractorForm, HasItsControlsAndStartsIdle)
{
    EXPECT_EQ(form->windowTitle(), QStringLiteral("NIST batch extractor"));
    EXPECT_EQ(form->size(), QSize(425, 439));
    // control() itself fails the test when a child is missing, so this loop only checks that the
    // edits exist.
    for (const char* name : {"nist_file_extensionEdit", "InputDirectoryEdit", "OutputDirectoryEdit"})
        control<QLineEdit>(name);
    for (const char* name : {"SelectInputDirectoryButton", "SelectOutputDirectoryButton"})
        EXPECT_FALSE(control<QPushButton>(name)->icon().isNull()) << name;
    EXPECT_EQ(control<QPushButton>("StartConversionButton")->text(), QStringLiteral("Start conversion"));
    EXPECT_EQ(control<QPushButton>("StopConversionButton")->text(), QStringLiteral("Stop conversion"));
    EXPECT_EQ(control<QPushButton>("CloseButton")->text(), QStringLiteral("Close"));
    EXPECT_EQ(control<QLabel>("ExportLabel")->text(), QStringLiteral("Select which records to export"));
    EXPECT_FALSE(control<QCheckBox>("IncludeSubdirectoriesCheckBox")->isChecked());
    EXPECT_EQ(control<QProgressBar>("ProgressBar")->maximum(), 100);
    EXPECT_EQ(form->BatchFileExtensions(), QStringLiteral("nist"));
    EXPECT_TRUE(idle());

    // The list has 25 rows, with "All Types" first and the last row for type 99. Rows 11 and 12
    // are the only ones not enabled.
    ASSERT_EQ(list()->count(), 25);
    EXPECT_EQ(list()->item(0)->text(), QStringLiteral("All Types (1-99)"));
    EXPECT_EQ(list()->item(10)->text(), QStringLiteral("Type 10 - Facial  and  SMT Image Data"));
    EXPECT_EQ(list()->item(24)->text(), QStringLiteral("Type-99 - CBEFF Biometric Data (ANSI/NIST-ITL 1-2007)"));
    for (int row = 0; row < 25; ++row)
        EXPECT_EQ(bool(list()->item(row)->flags() & Qt::ItemIsEnabled), row != 11 && row != 12) << row;
}

// Clicks on the boxes and texts of the list, with and without the highlight on "All Types": every
// box click changes that box and it stays; "All Types" sets every item when its own box changes.
TEST_F(BatchExtractorForm, TheCheckListFollowsTheAllTypesRule)
{
    // Showing the form reads the settings and sets up the initial checks.
    form->show();
    // Untouched: every enabled item checked; the export writes Types 1 to 10, 13 to 17 and 99.
    EXPECT_EQ(checks(), allEnabled(true));
    const std::set<int> everyType{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 13, 14, 15, 16, 17, 99};
    EXPECT_EQ(exportedTypes(), everyType);

    // Every item was checked, so the first click on the "All Types" box clears them all and the
    // second click sets them all again.
    clickBox(0);  // the first click on "All Types" unchecks every item
    EXPECT_EQ(checks(), allEnabled(false));
    EXPECT_TRUE(exportedTypes().empty());
    clickBox(0);
    EXPECT_EQ(checks(), allEnabled(true));
    EXPECT_EQ(exportedTypes(), everyType);

    // Another item's box: item 0 goes off, the others stay, the flags follow the list.
    clickBox(4);
    // Row n is Type n here, so clearing row 4 drops type 4 from the flags and also clears row 0.
    std::vector<bool> expected = allEnabled(true);
    expected[0] = false;
    expected[4] = false;
    EXPECT_EQ(checks(), expected);
    std::set<int> withoutFour = everyType;
    withoutFour.erase(4);
    EXPECT_EQ(exportedTypes(), withoutFour);

    // With "All Types" highlighted (its text clicked: nothing changes), a tick on "Type 4" stays.
    clickBox(0);
    clickBox(0);
    ASSERT_EQ(checks(), allEnabled(false));
    clickText(0);
    EXPECT_EQ(list()->currentRow(), 0);
    EXPECT_EQ(checks(), allEnabled(false));
    // With row 0 current, a click on row 4's box changes only row 4; "All Types" does not reset
    // it.
    clickBox(4);
    expected = allEnabled(false);
    expected[4] = true;
    EXPECT_EQ(checks(), expected);
    EXPECT_EQ(exportedTypes(), std::set<int>{4});
    clickBox(14);
    expected[14] = true;
    EXPECT_EQ(checks(), expected);
    EXPECT_EQ(exportedTypes(), (std::set<int>{4, 14}));
    clickBox(14);
    expected[14] = false;
    EXPECT_EQ(checks(), expected);

    // A click on another item's text (no check changed) unchecks item 0 and nothing else.
    clickBox(0);
    ASSERT_EQ(checks(), allEnabled(true));
    // The click on row 2's text checks nothing, yet row 0 loses its check.
    clickText(2);
    EXPECT_EQ(list()->currentRow(), 2);
    expected = allEnabled(true);
    expected[0] = false;
    EXPECT_EQ(checks(), expected);

    // The keyboard's space bar on the highlighted item counts as a click on its box.
    QTest::keyClick(list(), Qt::Key_Space);
    QApplication::processEvents();
    // Space toggled the current row, which is row 2, so row 2 goes off.
    expected[2] = false;
    EXPECT_EQ(checks(), expected);

    // The disabled items stay unchecked whatever happens.
    clickBox(0);
    // The click on row 0 checks every enabled row. The click on disabled row 11 changes nothing.
    clickBox(11);
    EXPECT_FALSE(checks()[11]);
    EXPECT_FALSE(checks()[12]);
}

// Only "Type 4" ticked, with "All Types" highlighted: a run exports the Type-4 records and nothing
// else, so the four-print file's folder holds their dumps and images only.
TEST_F(BatchExtractorForm, ARunExportsTheTickedTypeOnly)
{
    form->show();
    // These steps leave only Type 4 checked, with "All Types" highlighted.
    clickBox(0);
    ASSERT_EQ(checks(), allEnabled(false));
    clickText(0);
    clickBox(4);
    ASSERT_EQ(exportedTypes(), std::set<int>{4});

    // Connect before Start so the runFinished summary is recorded.
    connectSummaries();
    // This run uses the extension "nist" without subfolders into out(). The input's top level
    // holds type-4-slaps.nist and truncated.nist.
    start(QStringLiteral("nist"), false, out());
    waitForEnd();
    ASSERT_EQ(summaries.size(), 1u);
    std::set<std::string> written;
    for (const auto& [path, bytes] : folderContents(out() / "type-4-slaps.nist"))
        written.insert(path);
    // The four Type-4 records give one text dump and one WSQ image each. No other record type
    // appears.
    EXPECT_EQ(written, (std::set<std::string>{"type4_1.txt", "type4_1.wsq", "type4_2.txt", "type4_2.wsq",
                                              "type4_3.txt", "type4_3.wsq", "type4_4.txt", "type4_4.wsq"}));
}

TEST_F(BatchExtractorForm, SettingsAreReadOnShowAndWrittenOnClose)
{
    {
        QFile ini(iniPath());
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        // The settings file also has a section the form does not own, which must survive the write
        // on close.
        ini.write("[Other]\nkept=1\n\n[Directories]\ninput_directory=C:\\in\\\n"
                  "output_directory=/tmp/out dir\nnist_file_extensions_string=an2;eft\n");
    }
    form->show();
    EXPECT_EQ(control<QLineEdit>("InputDirectoryEdit")->text(), QStringLiteral("C:\\in\\"));
    EXPECT_EQ(control<QLineEdit>("OutputDirectoryEdit")->text(), QStringLiteral("/tmp/out dir"));
    EXPECT_EQ(control<QLineEdit>("nist_file_extensionEdit")->text(), QStringLiteral("an2;eft"));
    EXPECT_EQ(form->BatchFileExtensions(), QStringLiteral("an2;eft"));
    // The progress label reads "0 %" right after show.
    EXPECT_EQ(control<QLabel>("ProgressLabel")->text(), QStringLiteral("0 %"));

    control<QLineEdit>("InputDirectoryEdit")->setText(QStringLiteral("/data/in"));
    control<QLineEdit>("nist_file_extensionEdit")->setText(QStringLiteral("nist"));
    EXPECT_EQ(form->BatchFileExtensions(), QStringLiteral("nist"));
    control<QPushButton>("CloseButton")->click();
    EXPECT_FALSE(form->isVisible());
    const record_library::IniFile written(iniPath());
    EXPECT_EQ(written.readString("Directories", "input_directory", "?"), QStringLiteral("/data/in"));
    EXPECT_EQ(written.readString("Directories", "output_directory", "?"), QStringLiteral("/tmp/out dir"));
    EXPECT_EQ(written.readString("Directories", "nist_file_extensions_string", "?"), QStringLiteral("nist"));
    EXPECT_EQ(written.readInteger("Other", "kept", 0), 1);

    // Missing keys give the defaults at the next show.
    QFile::remove(iniPath());
    // With the settings file gone, the input is empty and the extension falls back to "nist".
    form->show();
    EXPECT_EQ(control<QLineEdit>("InputDirectoryEdit")->text(), QString());
    EXPECT_EQ(control<QLineEdit>("nist_file_extensionEdit")->text(), QStringLiteral("nist"));
}

TEST_F(BatchExtractorForm, RefusalsBeforeARunLeaveItIdleAndNothingRead)
{
    struct Case {
        const char* why;
        QString input;
        QString output;
        QString extensions;
        std::vector<QMessageBox::StandardButton> answers;
        QString caption;
        QString text;
        bool outputCreated;
    };
    const QString missingOutput = qpath(temp.path() / "new-out");
    const Case cases[] = {
        {"no input folder", qpath(temp.path() / "nothing"), qpath(out()), "nist", {}, "Tessarine Error",
         "Error: input directory does not exist.", false},
        {"empty input", QString(), qpath(out()), "nist", {}, "Tessarine Error", "Error: input directory does not exist.",
         false},
        {"separator in an extension", qpath(in()), qpath(out()), "nist;sub/x", {}, "Tessarine Error",
         "Error: a file extension must not hold \"/\" or \"\\\":\r\nsub/x", false},
        {"empty output", qpath(in()), QString(), "nist", {}, "Error reading directory", "Please enter output directory.",
         false},
        {"output not created", qpath(in()), missingOutput, "nist", {QMessageBox::Cancel}, "Create directory",
         "Selected output directory does not exist.\r\nDo you want to create this directory?", false},
        {"parent missing too", qpath(in()), qpath(temp.path() / "a" / "b"), "nist", {QMessageBox::Ok}, "Tessarine Error",
         "Error: output directory cannot be created.", false},
    };
    // The input error is shown even with the library's messages off.
    record_library::library().show_error_messages = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        messages.shown.clear();
        // The scripted answers decide the creation prompt: Cancel declines it, and Ok tries to
        // create a folder whose parent is also missing.
        messages.answers.assign(c.answers.begin(), c.answers.end());
        control<QLineEdit>("nist_file_extensionEdit")->setText(c.extensions);
        control<QLineEdit>("InputDirectoryEdit")->setText(c.input);
        control<QLineEdit>("OutputDirectoryEdit")->setText(c.output);
        control<QPushButton>("StartConversionButton")->click();
        EXPECT_FALSE(form->isRunning());
        EXPECT_TRUE(idle());
        EXPECT_TRUE(mainWindow->isEnabled());
        ASSERT_FALSE(messages.shown.empty());
        EXPECT_EQ(messages.shown.back().caption, c.caption);
        EXPECT_EQ(messages.shown.back().text, c.text);
        // Refusals with this caption are also stored as the library's last error and shown with no
        // icon.
        if (c.caption == QLatin1String("Tessarine Error")) {
            EXPECT_EQ(record_library::library().last_library_error, c.text);
            EXPECT_EQ(messages.shown.back().icon, QMessageBox::NoIcon);
        }
        EXPECT_FALSE(fs::exists(temp.path() / "new-out"));
        // No case may write anything into the output folder.
        EXPECT_TRUE(folderContents(out()).empty());
    }
}

TEST_F(BatchExtractorForm, AMissingOutputFolderIsCreatedOnOkAndTheRunReachesOneHundred)
{
    connectSummaries();
    const fs::path created = temp.path() / "new-out";
    // Ok answers the creation prompt, so Start creates the folder and begins the run.
    messages.answers = {QMessageBox::Ok};
    start(QStringLiteral("nist"), false, created);
    EXPECT_TRUE(fs::is_directory(created));
    // Running: Start and Close disabled, Stop enabled, the main window disabled, Start ignored.
    EXPECT_TRUE(form->isRunning());
    EXPECT_FALSE(control<QPushButton>("StartConversionButton")->isEnabled());
    EXPECT_FALSE(control<QPushButton>("CloseButton")->isEnabled());
    EXPECT_TRUE(control<QPushButton>("StopConversionButton")->isEnabled());
    EXPECT_FALSE(mainWindow->isEnabled());
    EXPECT_EQ(control<QLabel>("ProgressLabel")->text(), QStringLiteral("0 %"));
    form->StartConversionButtonClick();

    std::vector<int> bar;
    // The connection is made after Start, so only the later progress values are caught. Two files
    // found give steps of 50 and 100.
    QObject::connect(control<QProgressBar>("ProgressBar"), &QProgressBar::valueChanged,
                     [&bar](int value) { bar.push_back(value); });
    waitForEnd();
    EXPECT_EQ(bar, (std::vector<int>{50, 100}));
    EXPECT_EQ(control<QLabel>("ProgressLabel")->text(), QStringLiteral("100 %"));
    EXPECT_EQ(control<QProgressBar>("ProgressBar")->value(), 100);
    EXPECT_TRUE(idle());
    EXPECT_TRUE(mainWindow->isEnabled());
    ASSERT_EQ(summaries.size(), 1u) << "one run, the second Start did nothing";
    EXPECT_EQ(summaries[0].total, 2);
    // After the run, BatchInputDirectory returns the input folder as it was typed.
    EXPECT_EQ(form->BatchInputDirectory(), qpath(in()));

    // An empty extension list finds nothing and still ends at "100 %".
    summaries.clear();
    // An empty extension list with subfolders on finds zero files, and the run still ends at "100
    // %".
    start(QString(), true, created);
    waitForEnd();
    ASSERT_EQ(summaries.size(), 1u);
    EXPECT_EQ(summaries[0].total, 0);
    EXPECT_EQ(control<QLabel>("ProgressLabel")->text(), QStringLiteral("100 %"));
}

TEST_F(BatchExtractorForm, TheFolderButtonsFillTheirEdits)
{
    auto* input = control<QLineEdit>("InputDirectoryEdit");
    input->setText(qpath(in()));
    // The first answer picks out() and the second, std::nullopt, stands for Cancel.
    folders.answers = {qpath(out()), std::nullopt};
    control<QPushButton>("SelectInputDirectoryButton")->click();
    ASSERT_EQ(folders.asked.size(), 1u);
    EXPECT_EQ(folders.asked[0].caption, QStringLiteral("Select a folder:"));
    // The dialog starts at the edit's folder when that folder exists.
    EXPECT_EQ(folders.asked[0].startFolder, qpath(in()));
    EXPECT_EQ(input->text(), qpath(out()));

    auto* output = control<QLineEdit>("OutputDirectoryEdit");
    output->setText(QStringLiteral("/no/such/folder"));
    control<QPushButton>("SelectOutputDirectoryButton")->click();
    ASSERT_EQ(folders.asked.size(), 2u);
    EXPECT_EQ(folders.asked[1].startFolder, QString()) << "a missing folder is no start folder";
    EXPECT_EQ(output->text(), QStringLiteral("/no/such/folder")) << "Cancel keeps the text";
}

// --- the widget-free parts -----------------------------------------------------------------------

TEST(BatchExtraction, SplitsTheExtensionListAsTyped)
{
    // Semicolons and blanks separate entries, and empty entries are dropped. Quotes keep blanks
    // inside an entry, and a doubled quote inside quotes gives one quote.
    const std::pair<QString, QStringList> cases[] = {
        {"nist", {"nist"}},
        {"an2;nist", {"an2", "nist"}},
        {"an2 nist", {"an2", "nist"}},
        {" ; ;nist;", {"nist"}},
        {"\"a b\";c", {"a b", "c"}},
        {"\"a\"\"b\"", {"a\"b"}},
        {"*", {"*"}},
        {"", {}},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(splitExtensionList(text), expected) << text.toStdString();
}

TEST(BatchExtraction, TheSummaryCountsAndListsTheFailingFiles)
{
    // 30 files were found and 26 processed, so 30 - 26 = 4 were left when stopped. With 23
    // failures, the listing stops after 20 (bad0 to bad19) and ends with "... and 3 more".
    window_support::BatchSummary summary;
    summary.total = 30;
    summary.processed = 26;
    summary.succeeded = 3;
    summary.stopped = true;
    for (int index = 0; index < 23; ++index)
        summary.failures.push_back({QStringLiteral("/in/bad%1.nist").arg(index), {QStringLiteral("Error: why %1").arg(index)}});
    const QString text = batchSummaryText(summary);
    EXPECT_TRUE(text.startsWith(QStringLiteral("Extraction stopped.\r\nFiles found: 30\r\nFiles extracted: 3\r\n"
                                               "Files with errors: 23\r\nFiles left when stopped: 4\r\n\r\n"
                                               "/in/bad0.nist\r\nError: why 0\r\n\r\n/in/bad1.nist")));
    EXPECT_TRUE(text.contains(QStringLiteral("/in/bad19.nist\r\nError: why 19")));
    EXPECT_FALSE(text.contains(QStringLiteral("/in/bad20.nist")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("... and 3 more files with errors.")));
}

}  // namespace
}  // namespace dialogs::testing
