/*
 * Builds two pages inside the main window and wires their buttons to it. The About page fills its
 * widgets once in the constructor and afterwards rewrites only its system memo, whenever its tab
 * becomes current or the About menu item fires; its Ok button hides the page. The developer page
 * adds a column of buttons to the Menu page. One pair of buttons decodes a WSQ file into the grey
 * picture shared by reference with the owner and encodes it back to a chosen file. The other
 * buttons open pages, use the clipboard, or repeat the window's open and save. Its About button
 * only emits a signal, which the owner connects to the About page.
 */
#include "image_viewer/viewer_about_page.h"

#include "image_viewer/image_formats.h"
#include "image_viewer/viewer_about.h"
#include "image_viewer/viewer_developer.h"
#include "window_support/about_pictures.h"
#include "window_support/user_prompts.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMimeData>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace image_viewer {

namespace {

// Sets the Qt object name and hands back the same pointer, so a widget can be created, named and
// stored in one expression.
template <typename Widget>
Widget* named(Widget* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

}  // namespace

ViewerAboutPage::ViewerAboutPage(GlimmersetMainForm& window, QString settingsLocationText)
    : QObject(&window), window_(window), settingsLocationText_(std::move(settingsLocationText))
{
    QWidget* page = window_.page(GlimmersetMainForm::Page::About);
    auto* layout = new QGridLayout(page);
    GlimmersetAboutLabel = named(new QLabel(glimmersetAboutCaption(), page), "GlimmersetAboutLabel");
    QFont bold = GlimmersetAboutLabel->font();
    bold.setBold(true);
    // Six points larger than the label's inherited font, so 9 becomes 15.
    bold.setPointSize(bold.pointSize() + 6);
    GlimmersetAboutLabel->setFont(bold);
    AboutOkButton = named(new QPushButton(QStringLiteral("Ok"), page), "AboutOkButton");
    WSQiconImage = named(new QLabel(page), "WSQiconImage");
    WSQiconImage->setPixmap(window_support::drawnBadge(QSize(86, 86), QStringLiteral("WSQ"), QColor(0x2b, 0x57, 0x9a), 18));
    MarlivoxLogoImage = named(new QLabel(page), "MarlivoxLogoImage");
    MarlivoxLogoImage->setPixmap(window_support::publisherLogo());
    AboutMemo = named(new QPlainTextEdit(page), "AboutMemo");
    AboutMemo->setReadOnly(true);
    // The memo text is fixed for the run, so it is written once here and never refreshed.
    AboutMemo->setPlainText(aboutMemoLines().join(QLatin1Char('\n')));
    SysInfoMemo = named(new QPlainTextEdit(page), "SysInfoMemo");
    // Left empty here; fillSystemInfo writes it each time the page comes up.
    SysInfoMemo->setReadOnly(true);

    // Row 0 holds the caption across columns 0 and 1, with Ok at the right of column 2. Row 1
    // holds the badge and the logo in the two outer columns. Rows 2 and 3 hold the two memos
    // across all three columns.
    layout->addWidget(GlimmersetAboutLabel, 0, 0, 1, 2);
    layout->addWidget(AboutOkButton, 0, 2, Qt::AlignRight | Qt::AlignTop);
    layout->addWidget(WSQiconImage, 1, 0);
    layout->addWidget(MarlivoxLogoImage, 1, 2, Qt::AlignRight);
    layout->addWidget(AboutMemo, 2, 0, 1, 3);
    layout->addWidget(SysInfoMemo, 3, 0, 1, 3);
    // Rows 2 and 3 share extra height 3 to 1, so the about memo gets three quarters of it. Only
    // column 1 stretches, which keeps the Ok button and the logo against the right edge.
    layout->setRowStretch(2, 3);
    layout->setRowStretch(3, 1);
    layout->setColumnStretch(1, 1);

    connect(AboutOkButton, &QPushButton::clicked, this, &ViewerAboutPage::AboutOkButtonClick);
    // However the page comes up (menu item, developer page), its system lines are written afresh;
    // the menu item, which shows the page itself, also when the page is shown already.
    connect(window_.GlimmersetPageControl(), &QTabWidget::currentChanged, this, [this](int index) {
        if (window_.GlimmersetPageControl()->widget(index) == window_.page(GlimmersetMainForm::Page::About))
            fillSystemInfo();
    });
    connect(window_.menuItem("MenuAboutGlimmerset"), &QAction::triggered, this, &ViewerAboutPage::fillSystemInfo);
}

void ViewerAboutPage::fillSystemInfo()
{
    // Replaces the whole memo. The settings text is the one given at construction and is not read
    // again.
    SysInfoMemo->clear();
    SysInfoMemo->setPlainText(systemInfoLines(settingsLocationText_).join(QLatin1Char('\n')));
}

void ViewerAboutPage::AboutButtonClick()
{
    window_.showPage(GlimmersetMainForm::Page::About);
    fillSystemInfo();  // also when the page was already the active one
}

// Only hides the About tab; its memos keep their text for the next time it is shown.
void ViewerAboutPage::AboutOkButtonClick() { window_.hidePage(GlimmersetMainForm::Page::About); }

// Adds its widgets to whatever layout the Menu page already has, or to a new vertical one.
// lastGrey is held by reference, so a decode here is seen by the Type-8 page, and the picture's
// owner must outlive this page.
ViewerDeveloperPage::ViewerDeveloperPage(GlimmersetMainForm& window, GreyPicture& lastGrey)
    : QObject(&window), window_(window), lastGrey_(lastGrey)
{
    QWidget* page = window_.page(GlimmersetMainForm::Page::Menu);
    QLayout* layout = page->layout();
    if (!layout)
        layout = new QVBoxLayout(page);
    // Each button is named, parented to the page and appended to the layout in call order, so the
    // order of the calls below is the order on screen.
    auto button = [&](const QString& text, const char* name) {
        auto* result = named(new QPushButton(text, page), name);
        layout->addWidget(result);
        return result;
    };
    WSQtoStreamButton = button(QStringLiteral("WSQ -> Stream"), "WSQtoStreamButton");
    StreamToWSQButton = button(QStringLiteral("Stream -> WSQ"), "StreamToWSQButton");
    // Stays off until WSQ -> Stream has decoded something into the shared picture; a failed decode
    // leaves it as it was.
    StreamToWSQButton->setEnabled(false);
    NISTType8Button = button(QStringLiteral("NIST Type-8 signature image"), "NISTType8Button");
    ConverterButton = button(QStringLiteral("Converter"), "ConverterButton");
    AboutButton = button(QStringLiteral("About"), "AboutButton");
    CopyButton = button(QStringLiteral("Copy image to clipboard"), "CopyButton");
    PasteButton = button(QStringLiteral("Paste image from clipboard"), "PasteButton");
    TestMemoryLeakOpenButton = button(QStringLiteral("Test memory leak (open)"), "TestMemoryLeakOpenButton");
    TestMemoryLeakSaveButton = button(QStringLiteral("Test memory leak (save)"), "TestMemoryLeakSaveButton");
    auto* cycles = new QHBoxLayout;
    // Starts at "10"; memoryTestCycles turns its text into a count when a test runs.
    TestMemoryLeakEdit = named(new QLineEdit(QStringLiteral("10"), page), "TestMemoryLeakEdit");
    cycles->addWidget(TestMemoryLeakEdit);
    cycles->addWidget(new QLabel(QStringLiteral("Number of cycles (of image loading/saving)"), page));
    // addLayout and addStretch exist only on box layouts. The cycles row, and the stretch that
    // keeps the buttons at the top, are added only when the page's layout is a box layout.
    if (auto* box = qobject_cast<QBoxLayout*>(layout)) {
        box->addLayout(cycles);
        box->addStretch();
    }

    connect(WSQtoStreamButton, &QPushButton::clicked, this, &ViewerDeveloperPage::WSQtoStreamButtonClick);
    connect(StreamToWSQButton, &QPushButton::clicked, this, &ViewerDeveloperPage::StreamToWSQButtonClick);
    connect(NISTType8Button, &QPushButton::clicked, this,
            [this] { window_.showPage(GlimmersetMainForm::Page::NISTType8Data); });
    connect(ConverterButton, &QPushButton::clicked, this, [this] { window_.showPage(GlimmersetMainForm::Page::Converter); });
    connect(AboutButton, &QPushButton::clicked, this, &ViewerDeveloperPage::aboutRequested);
    connect(CopyButton, &QPushButton::clicked, this, [this] {
        window_.CopyButtonClick();
        TabSheetMenuShow();  // what was copied can be pasted
    });
    connect(PasteButton, &QPushButton::clicked, &window_, &GlimmersetMainForm::PasteButtonClick);
    connect(TestMemoryLeakOpenButton, &QPushButton::clicked, this, &ViewerDeveloperPage::TestMemoryLeakOpenButtonClick);
    connect(TestMemoryLeakSaveButton, &QPushButton::clicked, this, &ViewerDeveloperPage::TestMemoryLeakSaveButtonClick);
    // Copy and Paste availability is recomputed each time the Menu tab becomes current, since the
    // clipboard and the shown picture can change while another tab is current.
    connect(window_.GlimmersetPageControl(), &QTabWidget::currentChanged, this, [this](int index) {
        if (window_.GlimmersetPageControl()->widget(index) == window_.page(GlimmersetMainForm::Page::Menu))
            TabSheetMenuShow();
    });
}

// Every message goes through the window's message service with the window as parent; the icon
// defaults to Information.
void ViewerDeveloperPage::plainMessage(const QString& caption, const QString& text, QMessageBox::Icon icon)
{
    window_support::MessageRequest request;
    request.icon = icon;
    request.caption = caption;
    request.text = text;
    request.parent = &window_;
    window_.messages().show(request);
}

void ViewerDeveloperPage::TabSheetMenuShow()
{
    // mimeData may be null, so Paste is enabled only when clipboard data exists and holds an
    // image. Copy is enabled only when the window shows a picture.
    const QMimeData* clipboard = QApplication::clipboard()->mimeData();
    PasteButton->setEnabled(clipboard && clipboard->hasImage());
    CopyButton->setEnabled(window_.pictureShown());
}

void ViewerDeveloperPage::WSQtoStreamButtonClick()
{
    window_support::FileDialogRequest request;
    request.caption = QStringLiteral("WSQ -> Stream");
    request.filters = {QStringLiteral("FBI Wavelet Scalar Quantization (*.wsq)")};
    request.parent = &window_;
    const std::optional<window_support::FileChoice> choice = window_.files().openFile(request);
    // A cancelled dialog or an empty name returns with the shared picture and both buttons
    // untouched.
    if (!choice || choice->fileName.isEmpty())
        return;
    std::optional<GreyPicture> decoded = decodeWsqFileToGrey(choice->fileName);
    if (!decoded) {
        plainMessage(QStringLiteral("Ostrevane error"), QStringLiteral("Unable to load file"), QMessageBox::Critical);
        return;
    }
    // The shared picture is replaced only after a successful decode, so a failed load keeps the
    // previous picture for Stream -> WSQ.
    lastGrey_ = std::move(*decoded);
    // Shown only: the window's picture (what Save writes) stays as it was.
    const QPixmap shown = QPixmap::fromImage(greyToImage(lastGrey_));
    window_.ProcessedImageScrollBox()->showPicture(shown, QRect(window_.OutputImage()->pos(), shown.size()));
    window_.SaveButton()->setEnabled(true);
    plainMessage(QStringLiteral("Ostrevane"),
                 QStringLiteral("WSQ file was loaded into memory stream and decompressed into another memory stream.\r\n"
                                "Now please press button \"stream -> WSQ\" to compress memory stream and save it to "
                                "file.\r\nWSQ compressed byte array was converted to HBITMAP for showing on screen."));
    StreamToWSQButton->setEnabled(true);
}

void ViewerDeveloperPage::StreamToWSQButtonClick()
{
    window_support::FileDialogRequest request;
    request.caption = QStringLiteral("Stream -> WSQ");
    request.filters = {QStringLiteral("WSQ Files (*.wsq)")};
    request.parent = &window_;
    const std::optional<window_support::FileChoice> choice = window_.files().saveFile(request);
    if (!choice || choice->fileName.isEmpty())
        return;
    // Adds ".wsq" only when the chosen name has no extension: "print" becomes "print.wsq", while
    // "print.bmp" is written as given.
    const QString fileName = fileExtension(choice->fileName).isEmpty() ? choice->fileName + QStringLiteral(".wsq")
                                                                         : choice->fileName;
    switch (encodeGreyToWsqFile(lastGrey_, fileName)) {
    case StreamToWsqStatus::Written:
        plainMessage(QStringLiteral("Ostrevane"),
                     QStringLiteral("Memory stream was compressed into another memory stream and saved to WSQ file.\r\n"
                                    "Now please press button \"Open\", select the saved file, open it and have a look "
                                    "at the\r\nresults of memory stream processing. The processed image is "
                                    "mirrored/flipped\r\n(UP<->DOWN and LEFT<->RIGHT)."));
        break;
    // An empty shared picture and a failed encode share one message.
    case StreamToWsqStatus::NothingDecoded:
    case StreamToWsqStatus::EncodingFailed:
        plainMessage(QStringLiteral("Ostrevane error"), QStringLiteral("Error: WSQ encoding failed."), QMessageBox::Critical);
        break;
    case StreamToWsqStatus::NotWritten:
        plainMessage(QStringLiteral("Ostrevane error"), QStringLiteral("Error: cannot write ") + fileName,
                     QMessageBox::Critical);
        break;
    }
}

void ViewerDeveloperPage::TestMemoryLeakOpenButtonClick()
{
    // Both test buttons stay off for the whole run. They come back on, with the finished message,
    // whether or not a file was chosen.
    TestMemoryLeakOpenButton->setEnabled(false);
    TestMemoryLeakSaveButton->setEnabled(false);
    const int cycles = memoryTestCycles(TestMemoryLeakEdit->text());
    window_support::FileDialogRequest request;
    request.caption = QStringLiteral("Test memory leak (open)");
    request.filters = openDialogFilters();
    request.parent = &window_;
    const std::optional<window_support::FileChoice> choice = window_.files().openFile(request);
    // The loop runs for i from 0 through cycles, so it makes cycles + 1 opens: 11 with the default
    // edit text of 10.
    if (choice && !choice->fileName.isEmpty())
        for (int i = 0; i <= cycles; ++i)
            window_.OpenFile(choice->fileName);
    TestMemoryLeakOpenButton->setEnabled(true);
    TestMemoryLeakSaveButton->setEnabled(true);
    plainMessage(QString(), QStringLiteral("Memory leak test (opening) finished."));
}

void ViewerDeveloperPage::TestMemoryLeakSaveButtonClick()
{
    TestMemoryLeakOpenButton->setEnabled(false);
    TestMemoryLeakSaveButton->setEnabled(false);
    const int cycles = memoryTestCycles(TestMemoryLeakEdit->text());
    window_support::FileDialogRequest request;
    request.caption = QStringLiteral("Test memory leak (save)");
    // mid(0, 12) keeps at most the first twelve save filters. The chosen filter's index goes to
    // SaveFile with the name on each of the cycles + 1 repetitions.
    request.filters = saveDialogFilters().mid(0, 12);
    request.parent = &window_;
    const std::optional<window_support::FileChoice> choice = window_.files().saveFile(request);
    if (choice && !choice->fileName.isEmpty())
        for (int i = 0; i <= cycles; ++i)
            window_.SaveFile(choice->fileName, choice->filterIndex);
    TestMemoryLeakOpenButton->setEnabled(true);
    TestMemoryLeakSaveButton->setEnabled(true);
    plainMessage(QString(), QStringLiteral("Memory leak test (saving) finished."));
}

}  // namespace image_viewer
