// The main window's About page: its controls and fixed texts, the build and system lines of this
// machine written afresh at each showing, and the "Ok" button that hides it.

#include "tests/main_window/window_fixture.h"

#include "main_window/main_about_page.h"
#include "window_support/system_facts.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTest>

namespace {

// Fixture that gives each test a fresh main window with an About page built on it; tests reach the
// page's widgets through the about pointer and the window's tab control through window.
class AboutPageTest : public MainWindowTest {
public:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        window = makeWindow();
        // The About page is built over the window already made, and its widgets are then found as
        // that window's children.
        about = new main_window::MainAboutPage(*window);
    }
    // Reads the tab widget's own visibility flag for the About page's tab. MenuAboutNISTClick and
    // the Ok button switch this flag, not the page widget itself.
    bool aboutTabVisible() const
    {
        const QTabWidget* tabs = window->pageControl();
        return tabs->isTabVisible(tabs->indexOf(window->aboutPage()));
    }
    // Splits on '\n' only, so a blank line between paragraphs becomes an empty QString item, which
    // the expected lists spell as QString().
    static QStringList lines(const QPlainTextEdit* memo) { return memo->toPlainText().split(QLatin1Char('\n')); }

    std::unique_ptr<main_window::MainNISTForm> window;
    main_window::MainAboutPage* about = nullptr;  // owned by the window
};

TEST_F(AboutPageTest, ControlsAndFixedTexts)
{
    // The page is found by object name and must be the very widget the window returns as its About
    // page.
    QWidget* page = window->findChild<QWidget*>(QStringLiteral("TabSheetNISTAbout"));
    ASSERT_EQ(page, window->aboutPage());
    // Each child is searched by object name, and a missing one is named in the failure message.
    for (const char* name : {"QuorstelAboutLabel", "MarlivoxLogoImage", "NISTAboutOkButton", "AboutMemo", "SysInfoMemo"})
        EXPECT_NE(page->findChild<QWidget*>(QLatin1String(name)), nullptr) << name;
    EXPECT_EQ(about->QuorstelAboutLabel->text(),
              QStringLiteral("Marlivox Quorstel (ANSI/NIST-ITL 1-2000) v.") + window_support::productVersion());
    // Pins the version string that the label ends with, so a changed version fails here as well as
    // in the label check.
    EXPECT_EQ(window_support::productVersion(), QStringLiteral("5.3"));
    EXPECT_TRUE(about->QuorstelAboutLabel->font().bold());
    EXPECT_EQ(about->NISTAboutOkButton->text(), QStringLiteral("Ok"));
    EXPECT_EQ(about->MarlivoxLogoImage->pixmap().size(), QSize(227, 86));
    EXPECT_EQ(lines(about->AboutMemo),
              QStringList({QStringLiteral("For latest version and more information please visit:"),
                           QStringLiteral("https://www.marlivox.com"), QString(),
                           QStringLiteral("ANSI/NIST-ITL 1-2000"),
                           QStringLiteral("American National Standard for Information Systems"),
                           QStringLiteral("Data Format for the Interchange of Fingerprint, Facial, & Scar Mark & "
                                          "Tattoo (SMT) Information"),
                           QStringLiteral("Reads and exports ANSI/NIST-ITL 1-2000 file format.")}));
    EXPECT_TRUE(about->AboutMemo->isReadOnly());
    // The system lines are written only when the page is shown, so before any showing the memo is
    // empty and the tab is hidden.
    EXPECT_TRUE(about->SysInfoMemo->toPlainText().isEmpty());
    EXPECT_FALSE(aboutTabVisible());
}

TEST_F(AboutPageTest, ShownTwiceWithThisMachinesLinesOnce)
{
    // A showing makes the tab visible and current and fills the system memo.
    about->MenuAboutNISTClick();
    EXPECT_TRUE(aboutTabVisible());
    EXPECT_EQ(window->pageControl()->currentWidget(), window->aboutPage());
    const QStringList first = lines(about->SysInfoMemo);

    about->MenuAboutNISTClick();
    const QStringList second = lines(about->SysInfoMemo);
    // Eight lines are expected: the build, a blank line, the ini heading, two paths, a blank line,
    // the memory and the operating system. A second showing that appended instead of rewriting
    // would give sixteen.
    ASSERT_EQ(second.size(), 8);  // one set of lines, not two
    EXPECT_EQ(second.mid(0, 6), first.mid(0, 6));  // only the memory figure may move between showings

    EXPECT_TRUE(second[0].startsWith(QStringLiteral("Quorstel compiled for Linux ") + QSysInfo::buildCpuArchitecture() +
                                     QStringLiteral(", compilation date: ")));
    // The build line must end in two-digit hours and minutes, for example ", time: 14:05". The
    // whole line goes into the failure message.
    EXPECT_TRUE(QRegularExpression(QStringLiteral(", time: \\d\\d:\\d\\d$")).match(second[0]).hasMatch()) << second[0].toStdString();
    EXPECT_EQ(second[1], QString());
    EXPECT_EQ(second[2], QStringLiteral("INI file location:"));
    // This path is built from the fixture's config folder; the next line must equal the fixture's
    // iniPath().
    EXPECT_EQ(second[3], QString::fromStdString((config.path() / "Marlivox" / "Quorstel" / "Tessarine.ini").string()));
    EXPECT_EQ(second[4], iniPath());
    EXPECT_EQ(second[5], QString());
    // This machine's figure, whole MiB in the locale's grouping, without the off-by-one.
    const std::optional<qint64> bytes = window_support::availableMemoryBytes();
    ASSERT_TRUE(bytes.has_value());
    ASSERT_TRUE(second[6].startsWith(QStringLiteral("Available memory: ")) && second[6].endsWith(QStringLiteral(" Mb")))
        << second[6].toStdString();
    bool isNumber = false;
    // mid(18) drops the 18 characters of "Available memory: " and chopped(3) drops " Mb". What is
    // left, for example "15,872" under an English locale, is read with the same locale's digit
    // grouping.
    const qint64 mebibytes = QLocale().toLongLong(second[6].mid(18).chopped(3), &isNumber);
    EXPECT_TRUE(isNumber) << second[6].toStdString();
    EXPECT_GT(mebibytes, 0);
    // bytes >> 20 turns bytes into whole MiB. The allowed gap is the larger of 64 MiB and a
    // quarter of the shown figure, so with 8000 shown the two may differ by up to 1999.
    EXPECT_LT(std::abs(mebibytes - (*bytes >> 20)), std::max<qint64>(64, mebibytes / 4));  // it moves a little
    EXPECT_TRUE(second[7].startsWith(QStringLiteral("Operating system: ") + QSysInfo::prettyProductName()));
    EXPECT_TRUE(second[7].contains(QSysInfo::kernelVersion()));
    EXPECT_FALSE(second.join(QLatin1Char('\n')).contains(QStringLiteral("Windows")));
}

TEST_F(AboutPageTest, OkHidesThePageAndAnotherShows)
{
    about->MenuAboutNISTClick();
    // A real mouse click on the button, so the button's clicked path is tested rather than a
    // direct call.
    QTest::mouseClick(about->NISTAboutOkButton, Qt::LeftButton);
    EXPECT_FALSE(aboutTabVisible());
    EXPECT_NE(window->pageControl()->currentWidget(), window->aboutPage());
    // After hiding, the tab widget must not rest on a hidden tab: the tab it moved to must itself
    // be visible.
    EXPECT_TRUE(window->pageControl()->isTabVisible(window->pageControl()->currentIndex()));
    // And it comes back on the next Help > About.
    about->MenuAboutNISTClick();
    EXPECT_TRUE(aboutTabVisible());
}

}  // namespace
