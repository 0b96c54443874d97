/*
 * Builds the About tab on the main window's about page and fills it with text. The constructor
 * creates the title label, the Ok button, the publisher logo and two read-only text boxes, and
 * lays them out on a grid. MenuAboutNISTClick rewrites the title and the system lines each time,
 * then puts the tab back and selects it. NISTAboutOkButtonClick takes the tab off the strip again.
 */
#include "main_window/main_about_page.h"

#include "main_window/main_nist_form.h"
#include "window_support/about_pictures.h"
#include "window_support/system_facts.h"

#include "record_library/model/record_library.h"

#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

namespace main_window {

namespace {

// Makes a read-only, non-wrapping text box on the page, named so it can be found by object name.
QPlainTextEdit* memo(QWidget* page, const char* name)
{
    auto* edit = new QPlainTextEdit(page);
    edit->setObjectName(QLatin1String(name));
    edit->setReadOnly(true);
    edit->setLineWrapMode(QPlainTextEdit::NoWrap);  // both scroll bars, as the lines are long
    return edit;
}

}  // namespace

// Recomputed on each showing rather than kept, so the label always matches the version the support
// code reports.
QString quorstelAboutCaption() { return MainNISTForm::ProductCaption + QStringLiteral(" v.") + window_support::productVersion(); }

QStringList quorstelAboutMemoLines()
{
    return {
        QStringLiteral("For latest version and more information please visit:"),
        window_support::publisherWebSite(),
        QString(),
        QStringLiteral("ANSI/NIST-ITL 1-2000"),
        QStringLiteral("American National Standard for Information Systems"),
        QStringLiteral("Data Format for the Interchange of Fingerprint, Facial, & Scar Mark & Tattoo (SMT) Information"),
        QStringLiteral("Reads and exports ANSI/NIST-ITL 1-2000 file format."),
    };
}

// Both paths are shown as given; an empty path gives an empty line, not a placeholder.
QStringList quorstelSystemInfoLines(const QString& libraryIniPath, const QString& windowIniPath)
{
    return {
        window_support::compiledForLine(QStringLiteral("Quorstel")),
        QString(),
        QStringLiteral("INI file location:"),
        libraryIniPath,
        windowIniPath,
        QString(),
        window_support::availableMemoryLine(window_support::availableMemoryBytes()),
        window_support::operatingSystemLine(),
    };
}

// The page object is parented to the window, so the window deletes it; every widget is parented to
// the about page.
MainAboutPage::MainAboutPage(MainNISTForm& window) : QObject(&window), window_(window)
{
    QWidget* page = window_.aboutPage();
    auto* layout = new QGridLayout(page);
    QuorstelAboutLabel = new QLabel(quorstelAboutCaption(), page);
    QuorstelAboutLabel->setObjectName(QStringLiteral("QuorstelAboutLabel"));
    QFont bold = QuorstelAboutLabel->font();
    bold.setBold(true);
    // Six points above the label's own default size, whatever the platform's default is.
    bold.setPointSize(bold.pointSize() + 6);
    QuorstelAboutLabel->setFont(bold);
    // Wraps rather than widening the window past a small screen, the Ok button off it.
    QuorstelAboutLabel->setWordWrap(true);
    NISTAboutOkButton = new QPushButton(QStringLiteral("Ok"), page);
    NISTAboutOkButton->setObjectName(QStringLiteral("NISTAboutOkButton"));
    NISTAboutOkButton->setFixedSize(89, 32);
    MarlivoxLogoImage = new QLabel(page);
    MarlivoxLogoImage->setObjectName(QStringLiteral("MarlivoxLogoImage"));
    MarlivoxLogoImage->setPixmap(window_support::publisherLogo());
    AboutMemo = memo(page, "AboutMemo");
    SysInfoMemo = memo(page, "SysInfoMemo");
    AboutMemo->setPlainText(quorstelAboutMemoLines().join(QLatin1Char('\n')));

    // Row 0 holds the title and the Ok button, row 1 the logo on the right, and rows 2 and 3 the
    // two memos spanning both columns.
    layout->addWidget(QuorstelAboutLabel, 0, 0);
    layout->addWidget(NISTAboutOkButton, 0, 1, Qt::AlignRight | Qt::AlignTop);
    layout->addWidget(MarlivoxLogoImage, 1, 1, Qt::AlignRight);
    layout->addWidget(AboutMemo, 2, 0, 1, 2);
    layout->addWidget(SysInfoMemo, 3, 0, 1, 2);
    // The memos keep the form's proportions (312 and 184 pixels high).
    layout->setRowStretch(2, 312);
    layout->setRowStretch(3, 184);
    // Only column 0 grows, so the button and the logo stay packed at the right edge.
    layout->setColumnStretch(0, 1);

    connect(NISTAboutOkButton, &QPushButton::clicked, this, &MainAboutPage::NISTAboutOkButtonClick);
}

void MainAboutPage::MenuAboutNISTClick()
{
    QuorstelAboutLabel->setText(quorstelAboutCaption());
    const auto& lib = record_library::library();
    // Emptied first so that no line of an earlier showing survives.
    SysInfoMemo->clear();
    SysInfoMemo->setPlainText(quorstelSystemInfoLines(lib.library_ini_path, lib.viewer_ini_path).join(QLatin1Char('\n')));
    // Reinsert the tab at its place in the strip before selecting it; selecting a page that is off
    // the strip would do nothing.
    window_.setPageShown(window_.aboutPage(), true);
    window_.pageControl()->setCurrentWidget(window_.aboutPage());
}

// Removes only the tab; the page and its text stay in place for the next showing.
void MainAboutPage::NISTAboutOkButtonClick() { window_.setPageShown(window_.aboutPage(), false); }

}  // namespace main_window
