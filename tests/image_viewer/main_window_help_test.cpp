// The main window's Help items through the program's own links: "Check for updates" runs the one
// update check of both windows, "&About" shows the main window's About page.

#include "viewer_fixture.h"

#include "tests/window_support/unreachable_update_server.h"

#include "app/app_links.h"
#include "main_window/main_about_page.h"
#include "main_window/main_nist_form.h"
#include "window_support/update_check.h"

#include "record_library/model/record_library.h"

#include <QAction>
#include <QApplication>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTabWidget>

namespace {

// Builds a main window over a reset record library, with its own scripted message and file fakes,
// so its boxes are kept apart from the viewer's `messages`.
class MainWindowHelp : public ViewerTest {
public:
    void SetUp() override
    {
        ViewerTest::SetUp();
        record_library::resetRecordLibrary();
        mainWindow = std::make_unique<main_window::MainNISTForm>(
            QString(), main_window::MainWindowServices{&mainMessages, &mainFiles, &links});
        // The window is made with a pointer to `links`, and only then are the links told which
        // window it is.
        links.setMainWindow(mainWindow.get());
    }
    // Finds the menu action by object name; this is null if the window has no action of that name.
    QAction* menuItem(const char* name) const { return mainWindow->findChild<QAction*>(QLatin1String(name)); }

    app::AppLinks links;
    window_fakes::ScriptedMessages mainMessages;
    window_fakes::ScriptedFiles mainFiles;
    std::unique_ptr<main_window::MainNISTForm> mainWindow;
};

TEST_F(MainWindowHelp, AboutShowsThePageWithItsLines)
{
    ASSERT_NE(links.aboutPage(), nullptr);
    menuItem("MenuAboutNIST")->trigger();
    QTabWidget* pages = mainWindow->pageControl();
    EXPECT_TRUE(pages->isTabVisible(pages->indexOf(mainWindow->aboutPage())));
    EXPECT_EQ(pages->currentWidget(), mainWindow->aboutPage());
    // Triggering About again while the page is already shown must still leave eight lines in the
    // memo.
    menuItem("MenuAboutNIST")->trigger();
    EXPECT_EQ(links.aboutPage()->SysInfoMemo->toPlainText().split(QLatin1Char('\n')).size(), 8);
}

TEST_F(MainWindowHelp, CheckForUpdatesRunsTheSharedCheckWithoutFreezingTheWindow)
{
    // Points the check at a server it cannot reach, so the check ends with the update error text.
    ASSERT_TRUE(window_fakes::pointUpdateCheckNowhere(config.path()));
    QAction* item = menuItem("MenuCheckForNISTUpdates");
    item->trigger();
    auto* running = mainWindow->findChild<window_support::UpdateCheck*>();
    ASSERT_NE(running, nullptr);
    // While the check runs, the item stays disabled and a wait cursor is set.
    EXPECT_FALSE(item->isEnabled());
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    EXPECT_TRUE(mainMessages.shown.empty());  // back in the event loop while the check runs
    QSignalSpy done(running, &window_support::UpdateCheck::done);
    // Waits up to 20 seconds for the check to finish.
    ASSERT_TRUE(done.wait(20000));
    EXPECT_TRUE(item->isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    ASSERT_EQ(mainMessages.shown.size(), 1u);
    EXPECT_EQ(mainMessages.shown[0].text, window_support::updateErrorText());
    // The error box belongs to the main window that asked for the check.
    EXPECT_EQ(mainMessages.shown[0].parent, mainWindow.get());
    EXPECT_TRUE(messages.shown.empty());  // not the viewer's boxes
}

}  // namespace
