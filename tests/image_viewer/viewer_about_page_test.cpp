// The About page and the developer page inside the viewer window.

#include "tests/image_viewer/viewer_fixture.h"

#include "image_viewer/image_formats.h"
#include "image_viewer/viewer_about_page.h"
#include "image_viewer/viewer_developer.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTabWidget>

namespace {

using image_viewer::GlimmersetMainForm;

class AboutPageTest : public ViewerTest {
public:
    void SetUp() override
    {
        ViewerTest::SetUp();
        about = new image_viewer::ViewerAboutPage(*viewer, QStringLiteral("/cfg/Glimmerset.ini (not writable)"));
    }
    image_viewer::ViewerAboutPage* about = nullptr;  // owned by the window
};

// Each menu trigger moves the page control to the About page and fills SysInfoMemo with six lines
// in a fixed order. Clicking OK hides the tab. Two direct calls to AboutButtonClick still leave
// six lines, so each showing replaces the memo's text rather than adding to it.
TEST_F(AboutPageTest, SystemLinesAreWrittenAfreshEachTimeThePageShows)
{
    viewer->menuItem("MenuAboutGlimmerset")->trigger();
    EXPECT_EQ(viewer->GlimmersetPageControl()->currentWidget(), viewer->page(GlimmersetMainForm::Page::About));
    EXPECT_EQ(about->GlimmersetAboutLabel->text(), QStringLiteral("Glimmerset v. 5.3"));
    // Counting the lines after a split on '\n' is what catches appending: a second showing added
    // to the first would give more than six.
    const QStringList lines = about->SysInfoMemo->toPlainText().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 6);
    EXPECT_EQ(lines[0], QStringLiteral("FBI certified WSQ implementation number: 1"));
    // Lines whose ends depend on the build or the running machine are checked by their prefix
    // only.
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Glimmerset compiled for Linux ")));
    EXPECT_EQ(lines[2], QStringLiteral("INI file location:"));
    // The fourth line repeats, word for word, the location string the fixture passed to the page's
    // constructor, including its "(not writable)" note.
    EXPECT_EQ(lines[3], QStringLiteral("/cfg/Glimmerset.ini (not writable)"));
    EXPECT_TRUE(lines[4].startsWith(QStringLiteral("Available memory: ")));
    EXPECT_TRUE(lines[5].startsWith(QStringLiteral("Operating system: ")));

    const QString memo = about->AboutMemo->toPlainText();
    // AboutMemo opens with a fixed sentence and lists the formats one per line; the newlines on
    // both sides make each format a whole line.
    EXPECT_TRUE(memo.startsWith(QStringLiteral("Views and converts between WSQ and other graphic file formats.")));
    EXPECT_TRUE(memo.contains(QStringLiteral("\nJPC - JPEG-2000 Code Stream\n")));
    EXPECT_TRUE(memo.contains(QStringLiteral("\nIFF - Amiga Bitmap Graphic (8 bits)\n")));
    EXPECT_TRUE(memo.contains(QStringLiteral("\nBIN - ANSI/NIST-ITL 1-2000 Type-8 signature\n")));
    EXPECT_FALSE(about->MarlivoxLogoImage->pixmap().isNull());

    // OK hides the About tab but leaves it in the tab widget, so indexOf still finds the page and
    // isTabVisible reports it hidden.
    about->AboutOkButton->click();
    QTabWidget* pages = viewer->GlimmersetPageControl();
    EXPECT_FALSE(pages->isTabVisible(pages->indexOf(viewer->page(GlimmersetMainForm::Page::About))));
    // AboutButtonClick is called twice in a row so that a memo which kept its old lines would show
    // twelve or more.
    about->AboutButtonClick();
    about->AboutButtonClick();
    EXPECT_EQ(about->SysInfoMemo->toPlainText().split(QLatin1Char('\n')).size(), 6);
}

// A second trigger while the About page is already current still rewrites the memo, dropping
// whatever text it held.
TEST_F(AboutPageTest, AboutGlimmersetRewritesThePageAlreadyShown)
{
    viewer->menuItem("MenuAboutGlimmerset")->trigger();
    // This text is put in by hand; the second trigger must replace it with the six system lines.
    about->SysInfoMemo->setPlainText(QStringLiteral("lines of an earlier showing"));
    viewer->menuItem("MenuAboutGlimmerset")->trigger();
    const QStringList lines = about->SysInfoMemo->toPlainText().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 6);
    EXPECT_EQ(lines[0], QStringLiteral("FBI certified WSQ implementation number: 1"));
}

// The developer page is built with the fixture's lastGrey, and the tests read lastGrey after
// clicks: a decoded picture lands there and not in the window's own bitmap.
class DeveloperPageTest : public ViewerTest {
public:
    void SetUp() override
    {
        ViewerTest::SetUp();
        developer = new image_viewer::ViewerDeveloperPage(*viewer, lastGrey);
    }
    image_viewer::GreyPicture lastGrey;
    image_viewer::ViewerDeveloperPage* developer = nullptr;  // owned by the window
};

// StreamToWSQ stays disabled until a WSQ decode succeeds. A failed decode shows "Unable to load
// file", keeps the button disabled and leaves lastGrey empty.
TEST_F(DeveloperPageTest, StreamToWsqOnlyAfterASuccessfulDecode)
{
    EXPECT_FALSE(developer->StreamToWSQButton->isEnabled());
    const QString junk = tempFile(QStringLiteral("junk.wsq"));
    test_support::write_file(temp.path() / "junk.wsq", std::vector<std::uint8_t>(200, 0xa5));
    // Each queued FileChoice answers the next file dialog with this path and filter index 1.
    files.answers.push_back(window_support::FileChoice{junk, 1});
    developer->WSQtoStreamButton->click();
    ASSERT_EQ(messages.texts(), std::vector<QString>{QStringLiteral("Unable to load file")});
    EXPECT_FALSE(developer->StreamToWSQButton->isEnabled());
    EXPECT_TRUE(lastGrey.empty());

    messages.shown.clear();
    files.answers.push_back(window_support::FileChoice{shared("wsq/fp-2.wsq"), 1});
    developer->WSQtoStreamButton->click();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].caption, QStringLiteral("Ostrevane"));
    EXPECT_TRUE(developer->StreamToWSQButton->isEnabled());
    ASSERT_FALSE(lastGrey.empty());
    // Shown only: the window's picture, which Save writes, did not change.
    EXPECT_TRUE(viewer->ImageBitmap().isNull());

    // Writing back goes to a chosen file that is then decoded again; only the width is compared,
    // because WSQ is lossy.
    const QString turned = tempFile(QStringLiteral("turned.wsq"));
    files.answers.push_back(window_support::FileChoice{turned, 1});
    developer->StreamToWSQButton->click();
    EXPECT_EQ(messages.shown.back().caption, QStringLiteral("Ostrevane"));
    const auto reread = image_viewer::decodeWsqFileToGrey(turned);
    ASSERT_TRUE(reread.has_value());
    EXPECT_EQ(reread->width, lastGrey.width);

    // A path inside folders that do not exist cannot be written, and the message says so rather
    // than failing silently.
    files.answers.push_back(window_support::FileChoice{tempFile(QStringLiteral("no/such/folder/x.wsq")), 1});
    developer->StreamToWSQButton->click();
    EXPECT_TRUE(messages.shown.back().text.startsWith(QStringLiteral("Error: cannot write ")));
}

// Opening repeats the chosen file cycles plus one times: "10" gives 11 opens. "no number" and "-4"
// fall back to one cycle, which gives 2 opens.
TEST_F(DeveloperPageTest, RepetitionTestOpensTheFileCyclesPlusOneTimes)
{
    const QString file = tempFile(QStringLiteral("small.png"));
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::gray);
    ASSERT_TRUE(image.save(file, "PNG"));
    struct Case {
        const char* text;
        int opens;
    };
    for (const Case& c : {Case{"10", 11}, Case{"no number", 2}, Case{"-4", 2}}) {
        SCOPED_TRACE(c.text);
        // A fresh spy for each case keeps the open counts of earlier cases out of this one.
        QSignalSpy opened(viewer.get(), &GlimmersetMainForm::pictureOpened);
        developer->TestMemoryLeakEdit->setText(QString::fromLatin1(c.text));
        files.answers.push_back(window_support::FileChoice{file, 1});
        messages.shown.clear();
        developer->TestMemoryLeakOpenButton->click();
        EXPECT_EQ(opened.size(), c.opens);
        EXPECT_EQ(messages.texts(), std::vector<QString>{QStringLiteral("Memory leak test (opening) finished.")});
        EXPECT_TRUE(developer->TestMemoryLeakOpenButton->isEnabled());
    }
    // Cancelled: nothing opened, the message all the same.
    QSignalSpy opened(viewer.get(), &GlimmersetMainForm::pictureOpened);
    messages.shown.clear();
    developer->TestMemoryLeakOpenButton->click();
    EXPECT_EQ(opened.size(), 0);
    EXPECT_EQ(messages.texts(), std::vector<QString>{QStringLiteral("Memory leak test (opening) finished.")});

    // Saving N + 1 times writes the chosen file.
    const QString saved = tempFile(QStringLiteral("again.ppm"));
    // "2" means three saves of the same path; only the file's existence and the closing message
    // are checked.
    developer->TestMemoryLeakEdit->setText(QStringLiteral("2"));
    files.answers.push_back(window_support::FileChoice{saved, image_viewer::kSavePpm});
    developer->TestMemoryLeakSaveButton->click();
    EXPECT_TRUE(QFileInfo::exists(saved));
    EXPECT_EQ(messages.texts().back(), QStringLiteral("Memory leak test (saving) finished."));
}

// Paste becomes enabled only once Copy has put the picture on the clipboard. The clipboard is
// cleared before and after, so this test neither depends on nor leaves behind any clipboard
// content.
TEST_F(DeveloperPageTest, PasteOnceCopied)
{
    QGuiApplication::clipboard()->clear();
    openThroughDialog(shared("wsq/fp-1.png"));
    viewer->showPage(GlimmersetMainForm::Page::Menu);
    // Button states are checked right after TabSheetMenuShow; the next test calls it again after
    // opening a picture, since the states are set when the menu page shows.
    developer->TabSheetMenuShow();
    ASSERT_FALSE(developer->PasteButton->isEnabled());
    developer->CopyButton->click();
    EXPECT_TRUE(developer->PasteButton->isEnabled());
    QGuiApplication::clipboard()->clear();
}

// Copy is disabled while no picture is open and becomes enabled once one is opened and the menu
// page is shown again.
TEST_F(DeveloperPageTest, CopyOnlyWithAPictureShown)
{
    viewer->showPage(GlimmersetMainForm::Page::Menu);
    developer->TabSheetMenuShow();
    EXPECT_FALSE(developer->CopyButton->isEnabled());
    openThroughDialog(shared("wsq/fp-1.png"));
    developer->TabSheetMenuShow();
    EXPECT_TRUE(developer->CopyButton->isEnabled());
}

}  // namespace
