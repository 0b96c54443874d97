/*
 * Main window of the viewer: it builds tab pages (only Image visible at start), menus, a status
 * line, a picture view and a floating zoom panel, and routes open, save, clipboard, zoom and
 * folder-stepping commands through them. Opening goes from OpenButtonClick or OpenCommandLineFile
 * through stepper_.fileChosen to OpenFile, which loads into imageBitmap_ and draws it at original
 * size. imageBitmap_ is the source for every redraw, save and copy, while the view only holds a
 * drawn frame. Batch mode loads without touching the view and queues hand-overs until it ends. An
 * event filter on the window's widgets sends unmodified keys to FormKeyDown; handlers hold
 * KeyHandlingOff while they run.
 */
#include "image_viewer/glimmerset_main_form.h"

#include "image_viewer/image_formats.h"
#include "image_viewer/picture_view.h"
#include "image_viewer/save_questions.h"
#include "image_viewer/status_lines.h"
#include "image_viewer/type8_converter.h"
#include "image_viewer/wsq_properties_form.h"
#include "image_viewer/zoom_arithmetic.h"
#include "image_viewer/zoom_panel.h"

#include "window_support/plain_text.h"
#include "window_support/screen_cursors.h"
#include "window_support/user_prompts.h"
#include "window_support/window_shell.h"

#include "record_library/images/picture_depth.h"
#include "record_library/images/toolkit_pictures.h"
#include "record_library/model/library_pictures.h"
#include "record_library/model/native_file_names.h"
#include "record_library/model/whole_file.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace image_viewer {

namespace {

QString helpText()
{
    // Shown by Help contents and F1; lines are separated by CRLF.
    return QStringLiteral("To open image press \u201cO\u201d key.\r\nTo save image press \u201cS\u201d key.\r\n\r\n"
                          "To navigate through images in current directory please use keyboard keys:\r\n"
                          "Page Down, Page Up, right arrow, left arrow,\r\nor use mouse wheel up and down.\r\n\r\n"
                          "To maximize window press Enter.\r\nTo close Glimmerset press ESC.");
}

}  // namespace

GlimmersetMainForm::GlimmersetMainForm(ViewerServices services, QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("GlimmersetMainForm"));
    // Injected message and file services win; when one is absent, the window creates and owns a
    // Qt-based one, and messages_ and files_ point at whichever is used.
    if (!services.messages)
        ownMessages_ = std::make_unique<window_support::QtMessageBoxes>();
    if (!services.files)
        ownFiles_ = std::make_unique<window_support::QtFileDialogs>();
    messages_ = services.messages ? services.messages : ownMessages_.get();
    files_ = services.files ? services.files : ownFiles_.get();

    record_library::registerLibraryPictures();
    window_support::installScreenCursors();

    // First, so that every widget the window gains from here on is watched for the window's keys.
    watchKeysOf(this);
    setWindowTitle(ProductCaption);
    resize(960, 720);
    buildPages();
    buildMenus();
    // Built after the pages and menus and shares the window's message service.
    wsqForm_ = new WSQpropertiesForm(*messages_, this);
    window_support::centreOnScreen(*this);
}

GlimmersetMainForm::~GlimmersetMainForm() = default;

// --- building

void GlimmersetMainForm::buildMenus()
{
    menuBar()->setObjectName(QStringLiteral("GlimmersetMainMenu"));
    // Items get object names so that menuItem can find them later.
    window_support::MenuBuilder menus(*this, menuBar());

    QMenu* file = menus.menu("MenuFile", QStringLiteral("File"));
    menus.item(file, "MenuOpenImage", QStringLiteral("Open Image"), [this] { OpenButtonClick(); });
    QAction* save = menus.item(file, "MenuSaveImage", QStringLiteral("Save Image"), [this] { SaveButtonClick(); });
    menus.item(file, "MenuExit", QStringLiteral("Exit"), [this] { close(); });
    // Save's enabled state is recomputed each time the File menu opens, from whether a frame is
    // drawn.
    connect(file, &QMenu::aboutToShow, this, [this, save] { save->setEnabled(pictureShown()); });

    QMenu* edit = menus.menu("MenuEdit", QStringLiteral("Edit"));
    QAction* copy = menus.item(edit, "MenuCopy", QStringLiteral("Copy"), [this] { CopyButtonClick(); });
    QAction* paste = menus.item(edit, "MenuPaste", QStringLiteral("Paste"), [this] { PasteButtonClick(); });
    // Paste is offered only when the clipboard holds an image, and Copy only when a frame is
    // drawn.
    connect(edit, &QMenu::aboutToShow, this, [this, copy, paste] {
        const QMimeData* clipboardData = QGuiApplication::clipboard()->mimeData();
        paste->setEnabled(clipboardData && clipboardData->hasImage());
        copy->setEnabled(pictureShown());
    });

    QMenu* view = menus.menu("MenuView", QStringLiteral("View"));
    // The item is checkable, and its checked state is passed straight to setZoomToolbarVisible.
    zoomToolbarItem_ = menus.item(view, "MenuZoomToolbar", QStringLiteral("Show zoom toolbar"),
                               [this](bool checked) { setZoomToolbarVisible(checked); });
    zoomToolbarItem_->setCheckable(true);

    QMenu* tools = menus.menu("MenuTools", QStringLiteral("Tools"));
    menus.item(tools, "MenuFileFormatConverter", QStringLiteral("File format converter"),
            [this] { showPage(Page::Converter); });
    menus.item(tools, "MenuNISTType8Converter", QStringLiteral("NIST Type-8 signature image converter"),
            [this] { showPage(Page::NISTType8Data); });

    QMenu* help = menus.menu("MenuHelp", QStringLiteral("Help"));
    menus.item(help, "MenuItemHelpContents", QStringLiteral("Help contents"), [this] { MenuItemHelpContentsClick(); });
    help->addAction(QStringLiteral("Check for updates"))->setObjectName(QStringLiteral("MenuCheckForUpdates"));
    menus.item(help, "MenuAboutGlimmerset", QStringLiteral("About Glimmerset"), [this] { showPage(Page::About); });
}

void GlimmersetMainForm::buildPages()
{
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    pageControl_ = new QTabWidget(central);
    pageControl_->setObjectName(QStringLiteral("GlimmersetPageControl"));
    struct PageName {
        const char* name;
        const char* caption;
    };
    // showPage and hidePage use the Page value both as the pages_ slot and as the tab index, which
    // the loop below makes equal, so entries follow the Page order.
    static constexpr PageName kPages[] = {
        {"TabSheetMenu", "Menu"},           {"TabSheetWSQproperties", "WSQ properties"},
        {"TabSheetImage", "Image"},         {"TabSheetConverter", "Converter"},
        {"TabSheetFileBrowser", "File Browser"}, {"TabSheetNISTType8Data", "NIST Type-8 image"},
        {"TabSheetAbout", "About"},
    };
    // 7 is the number of entries in kPages.
    for (int index = 0; index < 7; ++index) {
        auto* sheet = new QWidget;
        sheet->setObjectName(QLatin1String(kPages[index].name));
        pages_[index] = sheet;
        pageControl_->addTab(sheet, QLatin1String(kPages[index].caption));
    }
    // Every tab but Image starts hidden; menu items reveal the others through showPage.
    for (int index = 0; index < 7; ++index)
        pageControl_->setTabVisible(index, index == static_cast<int>(Page::Image));
    pageControl_->setCurrentIndex(static_cast<int>(Page::Image));
    layout->addWidget(pageControl_, 1);

    // Up to five lines: a hand-over's line, which ends in the depth, is wider than the window, and a
    // print's usual WSQ comment takes five at the window's least width.
    statusLine_ = new window_support::StatusLine(central, 5);
    statusLine_->setObjectName(QStringLiteral("BottomStatusBar"));
    statusLine_->setFrameShape(QFrame::StyledPanel);
    layout->addWidget(statusLine_);
    setCentralWidget(central);

    // The developer page's own buttons join these two.
    auto* menuLayout = new QVBoxLayout(page(Page::Menu));
    openButton_ = new QPushButton(QStringLiteral("Open"), page(Page::Menu));
    openButton_->setObjectName(QStringLiteral("OpenButton"));
    saveButton_ = new QPushButton(QStringLiteral("Save"), page(Page::Menu));
    saveButton_->setObjectName(QStringLiteral("SaveButton"));
    // Enabled once a picture is opened or shown, by OpenFile and showOpenedPicture.
    saveButton_->setEnabled(false);
    menuLayout->addWidget(openButton_);
    menuLayout->addWidget(saveButton_);
    connect(openButton_, &QPushButton::clicked, this, [this] { OpenButtonClick(); });
    connect(saveButton_, &QPushButton::clicked, this, [this] { SaveButtonClick(); });

    buildImagePage(page(Page::Image));
}

void GlimmersetMainForm::buildImagePage(QWidget* imagePage)
{
    auto* layout = new QVBoxLayout(imagePage);
    layout->setContentsMargins(0, 0, 0, 0);
    scrollBox_ = new PictureView(imagePage);
    outputImage_ = scrollBox_->picture();
    // Wheel steps are dropped while another handler runs, and stepping itself holds KeyHandlingOff
    // so that keys arriving meanwhile are ignored.
    connect(scrollBox_, &PictureView::wheelStep, this, [this](bool next) {
        if (!keyHandlingEnabled())
            return;
        KeyHandlingOff off(*this);
        stepFolder(next ? StepKey::Next : StepKey::Previous);
    });
    layout->addWidget(scrollBox_);

    using Panel = image_viewer::ZoomPanel;  // ZoomPanel alone names the accessor here
    zoomPanel_ = new Panel(*messages_, imagePage);
    connect(zoomPanel_, &Panel::previousImage, this, [this] { stepFolder(StepKey::Previous); });
    connect(zoomPanel_, &Panel::nextImage, this, [this] { stepFolder(StepKey::Next); });
    connect(zoomPanel_, &Panel::fitView, this, [this] { FitViewSpeedButtonClick(); });
    connect(zoomPanel_, &Panel::zoomIn, this, [this] { ZoomInSpeedButtonClick(); });
    connect(zoomPanel_, &Panel::zoomOut, this, [this] { ZoomOutSpeedButtonClick(); });
    connect(zoomPanel_, &Panel::originalSize, this, [this] { OriginalSizeSpeedButtonClick(); });
    // The panel floats over the view at its top left corner, hidden until the View menu shows it;
    // raise keeps it above the view.
    zoomPanel_->move(10, 10);
    zoomPanel_->setVisible(false);
    zoomPanel_->raise();
    // On the view's own resize rather than the window's: the window's comes before its layout
    // has given the view its new size.
    connect(scrollBox_, &PictureView::viewResized, this, [this] {
        zoomPanel_->keepInside();
        // Recentres the current frame in the resized view without redrawing it.
        RestoreOriginalSize();
    });
}

// --- pages and menus

QWidget* GlimmersetMainForm::page(Page which) const { return pages_[static_cast<int>(which)]; }

void GlimmersetMainForm::showPage(Page which)
{
    const int index = static_cast<int>(which);
    // A hidden tab is made visible first, then becomes the current one.
    pageControl_->setTabVisible(index, true);
    pageControl_->setCurrentIndex(index);
}

void GlimmersetMainForm::hidePage(Page which)
{
    // The Image page is never hidden; hiding another page returns to it.
    if (which == Page::Image)
        return;
    pageControl_->setTabVisible(static_cast<int>(which), false);
    pageControl_->setCurrentWidget(page(Page::Image));
}

QAction* GlimmersetMainForm::menuItem(const char* objectName) const
{
    // Null when no action of the menu bar carries that object name.
    return menuBar()->findChild<QAction*>(QLatin1String(objectName));
}

void GlimmersetMainForm::MenuItemHelpContentsClick()
{
    KeyHandlingOff off(*this);
    showCentredInformation(helpText());
}

void GlimmersetMainForm::showCentredInformation(const QString& text)
{
    window_support::MessageRequest request;
    request.placement = window_support::MessageRequest::Placement::Centred;
    request.icon = QMessageBox::Information;
    request.text = text;
    request.parent = this;
    messages_->show(request);
}

QString GlimmersetMainForm::statusText() const { return statusText_; }

void GlimmersetMainForm::setStatusText(const QString& text)
{
    statusText_ = text;
    statusLine_->showLine(figuresKeptWithUnits(text));
    keepStatusLineWhole();
}

void GlimmersetMainForm::keepStatusLineWhole()
{
    // What a 640 x 480 screen holds beside the window's frame: a longer text is cut on its rows,
    // the whole of it in the tool tip.
    constexpr int kWidestLeast = 600;
    // Rows hold the text when the status line's height for a width is at least what a plain QLabel
    // of that text needs at that width.
    const auto whole = [this](int width) {
        return statusLine_->heightForWidth(width) >= statusLine_->QLabel::heightForWidth(width);
    };
    // The least width at which the rows hold the text; fewer rows as the line widens.
    int narrowest = kWidestLeast;
    // Binary search: tooNarrow is a width known to fail (0) and narrowest one known to hold the
    // text (600). For example, if 300 holds it, narrowest becomes 300, otherwise tooNarrow does;
    // the loop stops when they are 1 apart, after about ten tests.
    for (int tooNarrow = 0; narrowest - tooNarrow > 1;) {
        const int middle = (tooNarrow + narrowest) / 2;
        (whole(middle) ? narrowest : tooNarrow) = middle;
    }
    // Text that does not fit even at 600 leaves the minimum at 600; the window cannot be made
    // narrower than the result.
    statusLine_->setMinimumWidth(narrowest);
}

// Tests the drawn frame, not imageBitmap_: a batch load or takePicture leaves a picture in
// imageBitmap_ with no frame, and this reads false until a redraw.
bool GlimmersetMainForm::pictureShown() const { return !outputImage_->pixmap().isNull(); }

// --- opening

bool GlimmersetMainForm::OpenFile(const QString& fileName)
{
    // The time covers loading and drawing and ends up in the final status line in milliseconds.
    QElapsedTimer stopwatch;
    stopwatch.start();
    if (!batchMode_) {
        setStatusText(openingLine(record_library::shownFileName(fileName)));
        // Painted at once so the opening line is visible while the load below blocks.
        statusLine_->repaint();
    }
    LoadedImage loaded = loadImageFile(fileName);
    // Type-8 details are kept from any load that reports a width, even one that then fails;
    // invertSavedImage is a setting of its own and carries over.
    if (loaded.type8Width > 0)
        type8_ = {loaded.type8Compression, loaded.type8Width, loaded.type8Height, type8_.invertSavedImage};
    if (!loaded.ok()) {
        if (!batchMode_)
            setStatusText(openRefusedLine(fileName));
        showLoadFailure(fileName, loaded);
        return false;
    }
    const QString depth = record_library::bitDepthText(loaded.bitDepth);
    // Toolkit formats get a line without WSQ details; in batch mode this is the only status set.
    if (isToolkitExtension(loaded.extension))
        setStatusText(openInfoLine(loaded.picture.width(), loaded.picture.height(), loaded.extension, depth,
                                   std::nullopt, 0));
    if (batchMode_) {
        // Batch loads only replace imageBitmap_; the view, title, save button and hand-over record
        // stay as they were.
        imageBitmap_ = std::move(loaded.picture);
        return true;
    }

    saveButton_->setEnabled(true);
    pageControl_->setCurrentWidget(page(Page::Image));
    takePicture(std::move(loaded.picture));
    showAtOriginalSize();
    emit pictureOpened(imageWidth_, imageHeight_);
    setStatusText(openInfoLine(imageWidth_, imageHeight_, loaded.extension, depth, loaded.wsq,
                               type8_.Type8Compression) +
                  loadingTimeText(static_cast<double>(stopwatch.nsecsElapsed()) / 1e6, localeDecimalSeparator()));
    // A file opened from disk ends any hand-over, so proposedSaveName goes back to deriving names
    // from openedFileName_.
    handedOver_.reset();
    setWindowTitle(window_support::plainWindowTitle(record_library::shownFileName(QFileInfo(fileName).fileName()) +
                                                    QStringLiteral(" - ") + ProductCaption));
    return true;
}

void GlimmersetMainForm::showLoadFailure(const QString& fileName, const LoadedImage& loaded)
{
    const LoadFailureMessage message = loadFailureMessage(fileName, loaded);
    window_support::MessageRequest request;
    // A centred warning is shown as an information box in the middle of the window; any other
    // failure is a critical box placed by the application.
    request.placement = message.centredWarning ? window_support::MessageRequest::Placement::Centred
                                               : window_support::MessageRequest::Placement::Application;
    request.icon = message.centredWarning ? QMessageBox::Information : QMessageBox::Critical;
    request.caption = message.caption;
    request.text = message.text;
    request.parent = this;
    messages_->show(request);
}

void GlimmersetMainForm::OpenButtonClick()
{
    KeyHandlingOff off(*this);
    window_support::FileDialogRequest request;
    request.caption = QStringLiteral("Open Image");
    request.filters = openDialogFilters();
    // The dialog opens in the folder of the picture last named, on the command line or here, with
    // that picture proposed; before any, where the toolkit chooses.
    request.fileName = openedFileName_;
    request.parent = this;
    const std::optional<window_support::FileChoice> choice = files_->openFile(request);
    // A cancelled dialog or an empty name changes nothing.
    if (!choice || choice->fileName.isEmpty())
        return;
    // Set directly rather than through setBatchMode, so a queued hand-over stays queued.
    batchMode_ = false;
    // The stepper is told before opening, so stepping goes on from this file even when it fails to
    // load.
    stepper_.fileChosen(choice->fileName);
    openedFileName_ = choice->fileName;
    OpenFile(choice->fileName);
}

bool GlimmersetMainForm::OpenCommandLineFile(const QString& fileName)
{
    // Shown first, so the page and view sizes that showAtOriginalSize uses are those of a visible
    // window.
    show();
    batchMode_ = false;
    stepper_.fileChosen(fileName);
    openedFileName_ = fileName;
    return OpenFile(fileName);
}

// --- saving

bool GlimmersetMainForm::SaveFile(const QString& fileName, int code) { return savePicture(fileName, code).written; }

SaveOutcome GlimmersetMainForm::savePicture(const QString& fileName, int code)
{
    // The full picture is saved, not the zoomed frame.
    const SaveOutcome outcome = saveImageFile(imageBitmap_, fileName, code, type8_.invertSavedImage);
    // A Type-8 save records the compression and size it wrote, which the status line of later
    // opens reports.
    if (outcome.plan.route == SavePlan::Route::Type8) {
        type8_.Type8Compression = outcome.type8.compression;
        type8_.Type8Width = outcome.type8.width;
        type8_.Type8Height = outcome.type8.height;
    }
    return outcome;
}

bool GlimmersetMainForm::askBeforeSaving(const QStringList& files)
{
    // The hidden-name question comes before the replace question; absent ones are skipped, and any
    // answer other than Yes stops the save. Each question is a copy, so setting its parent changes
    // nothing else.
    for (std::optional<window_support::MessageRequest> question : {hiddenNameQuestion(files), replaceQuestion(files)}) {
        if (!question)
            continue;
        question->parent = this;
        if (messages_->show(*question) != QMessageBox::Yes)
            return false;
    }
    return true;
}

void GlimmersetMainForm::SaveButtonClick()
{
    KeyHandlingOff off(*this);
    // Tests imageBitmap_ rather than the frame, so a picture loaded in batch mode can still be
    // saved.
    if (imageBitmap_.isNull())
        return;
    window_support::FileDialogRequest request;
    request.caption = QStringLiteral("Save Image");
    request.filters = saveDialogFilters();
    request.filterIndex = saveFilterIndex_;
    request.fileName = proposedSaveName(saveFilterIndex_);
    request.parent = this;
    const std::optional<window_support::FileChoice> choice = files_->saveFile(request);
    if (!choice || choice->fileName.isEmpty())
        return;
    // Dialog indexes are 1-based format codes; anything outside 1 to kSaveFormatCount is clamped,
    // e.g. 0 becomes 1. The code is also remembered for the next dialog.
    const int code = std::clamp(choice->filterIndex, 1, kSaveFormatCount);
    saveFilterIndex_ = code;
    saveChosenFile(choice->fileName, code);
}

QString GlimmersetMainForm::proposedSaveName(int code) const
{
    if (handedOver_) {
        // For a hand-over: the folder of the last save, else the transaction file's folder, else
        // an empty folder.
        QString folder = lastSavedFolder_;
        if (folder.isEmpty() && !handedOver_->transactionFile.isEmpty())
            folder = QFileInfo(handedOver_->transactionFile).absolutePath();
        return newSaveName(*handedOver_, folder, code);
    }
    if (openedFileName_.isEmpty())
        return {};
    // The opened file's name with the chosen format's extension; code 1 picks the first entry of
    // OutputExtensionList.
    return changeFileExtension(openedFileName_, OutputExtensionList()[std::clamp(code, 1, kSaveFormatCount) - 1]);
}

bool GlimmersetMainForm::saveChosenFile(const QString& fileName, int code)
{
    // An interactive save ends batch mode without showing a queued hand-over.
    batchMode_ = false;
    const SavePlan plan = planSave(fileName, code);
    window_support::MessageRequest failure;
    failure.icon = QMessageBox::Critical;
    failure.caption = QStringLiteral("Ostrevane error");
    failure.parent = this;
    // A refused plan is reported before anything is asked or written.
    if (plan.route == SavePlan::Route::Refused) {
        failure.text = QStringLiteral("Error: cannot write ") + fileName +
                       QStringLiteral("\r\nA Type-8 image file needs an extension other than \".txt\", which its "
                                      "side file takes.");
        messages_->show(failure);
        return false;
    }
    // Type-8 data hold no size: a picture the Type-8 page would not open is not written.
    if (plan.route == SavePlan::Route::Type8 && !type8SizeAccepted(imageBitmap_.width(), imageBitmap_.height())) {
        showCentredInformation(type8SizeRefusalText());
        return false;
    }
    // Asks about every file the plan writes, so a Type-8 save's side file can also prompt for
    // replacement.
    if (!askBeforeSaving(plan.writtenFiles()))
        return false;
    // Asked for the WSQ entry even when a typed toolkit extension picks another format.
    if (code == kSaveWsq)
        ShowWSQpropertiesForm();
    if (const SaveOutcome outcome = savePicture(fileName, code); !outcome.written) {
        // The file that failed (a Type-8 save's side file, say), and why in the system's words.
        failure.text = QStringLiteral("Error: cannot write ") +
                       (outcome.failedFile.isEmpty() ? plan.finalName : outcome.failedFile);
        if (!outcome.reason.isEmpty())
            failure.text += QStringLiteral("\r\n") + outcome.reason;
        messages_->show(failure);
        return false;
    }
    // Taken from the plan's final name, which can differ from the typed name; later hand-over
    // names are proposed in this folder.
    lastSavedFolder_ = QFileInfo(plan.finalName).absolutePath();
    return true;
}

void GlimmersetMainForm::showOpenedPicture(QImage picture, const QString& statusLine, const QString& fileName)
{
    // The same display steps as OpenFile for a picture that is already loaded, without emitting
    // pictureOpened; the title uses the bare file name.
    saveButton_->setEnabled(true);
    pageControl_->setCurrentWidget(page(Page::Image));
    takePicture(std::move(picture));
    showAtOriginalSize();
    setStatusText(statusLine);
    handedOver_.reset();
    setWindowTitle(window_support::plainWindowTitle(QFileInfo(fileName).fileName() + QStringLiteral(" - ") + ProductCaption));
}

void GlimmersetMainForm::ShowWSQpropertiesForm()
{
    // Fills the form from the settings, runs it modally and then calls storeEdits whatever exec
    // returned.
    wsqForm_->fillFromSettings();
    wsqForm_->exec();
    wsqForm_->storeEdits();
}

void GlimmersetMainForm::setBatchMode(bool on)
{
    batchMode_ = on;
    // Only the latest hand-over is queued. It is moved out and the slot emptied before showing;
    // batchMode_ is already false, so it cannot be queued again.
    if (!on && pendingHandOver_) {
        PendingHandOver handOver = std::move(*pendingHandOver_);
        pendingHandOver_.reset();
        showHandedOverImage(handOver.picture, handOver.statusLine, handOver.record);
    }
}

// --- picture state

void GlimmersetMainForm::takePicture(QImage picture)
{
    // Dimensions and aspect ratio follow the new picture; every later zoom is computed from them.
    imageBitmap_ = std::move(picture);
    imageWidth_ = imageBitmap_.width();
    imageHeight_ = imageBitmap_.height();
    aspectRatio_ = aspectRatioOf(imageWidth_, imageHeight_);
    // No frame yet: each caller draws the one its zoom needs. A 32-bit frame of a large picture is
    // a gigabyte; the old picture's frame goes before the new one is drawn.
    scrollBox_->showPicture(QPixmap(), QRect());
    // The shown size starts as the full size; the caller's redraw then sets the real one.
    shownWidth_ = imageWidth_;
    shownHeight_ = imageHeight_;
}

void GlimmersetMainForm::redrawAt(const QRect& geometry)
{
    // Scaled only when the target size differs, to exactly that size; callers pass geometry that
    // already keeps the aspect ratio.
    const QImage drawn = geometry.size() == imageBitmap_.size()
                             ? imageBitmap_
                             : imageBitmap_.scaled(geometry.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    scrollBox_->showPicture(QPixmap::fromImage(drawn), geometry);
}

QSize GlimmersetMainForm::scrollBoxSize() const { return scrollBox_->size(); }

bool GlimmersetMainForm::showHandedOverImage(const QImage& picture, const QString& statusLine,
                                             const HandedOverRecord& record)
{
    if (batchMode_) {
        // While batch mode runs, the picture is kept and false is returned; setBatchMode(false)
        // shows it later.
        pendingHandOver_ = PendingHandOver{picture, statusLine, record};
        return false;
    }
    takePicture(picture);
    setStatusText(statusLine);
    handedOver_ = record;
    setWindowTitle(window_support::plainWindowTitle(handedOverCaption(record) + QStringLiteral(" - ") + ProductCaption));
    pageControl_->setCurrentWidget(page(Page::Image));
    window_support::showInFront(*this);
    // Applies the layout now, so the view size that showFitted reads belongs to the window just
    // brought to front.
    if (QLayout* layout = centralWidget()->layout())
        layout->activate();
    showFitted();
    return true;
}

// --- clipboard

void GlimmersetMainForm::CopyButtonClick()
{
    if (!pictureShown())
        return;
    // Copies the full-resolution picture, not the zoomed frame.
    QGuiApplication::clipboard()->setImage(imageBitmap_);
}

void GlimmersetMainForm::PasteButtonClick()
{
    const QMimeData* clipboardData = QGuiApplication::clipboard()->mimeData();
    if (!clipboardData || !clipboardData->hasImage())
        return;
    QImage picture = record_library::readOfferedPicture(*clipboardData);
    // An offered image that cannot be read leaves the current picture untouched.
    if (picture.isNull())
        return;
    takePicture(std::move(picture));
    // Drawn at full size at the origin; RestoreOriginalSize then centres it in the view.
    redrawAt(QRect(0, 0, imageWidth_, imageHeight_));
    setStatusText(pasteInfoLine(imageWidth_, imageHeight_, depthText(imageBitmap_.format())));
    RestoreOriginalSize();
    pageControl_->setCurrentWidget(page(Page::Image));
}

// --- zoom

void GlimmersetMainForm::FitViewSpeedButtonClick()
{
    if (pictureShown())
        showFitted();
}

void GlimmersetMainForm::showFitted()
{
    KeyHandlingOff off(*this);
    if (imageBitmap_.isNull())
        return;
    // The panel is disabled during the redraw so its buttons cannot start another zoom before this
    // one finishes.
    zoomPanel_->setEnabled(false);
    const QRect fitted = fitToBox(scrollBoxSize(), aspectRatio_);
    redrawAt(fitted);
    shownWidth_ = fitted.width();
    shownHeight_ = fitted.height();
    zoomPanel_->setEnabled(true);
}

void GlimmersetMainForm::OriginalSizeSpeedButtonClick()
{
    if (pictureShown())
        showAtOriginalSize();
}

void GlimmersetMainForm::showAtOriginalSize()
{
    KeyHandlingOff off(*this);
    if (imageBitmap_.isNull())
        return;
    zoomPanel_->setEnabled(false);
    const QWidget* imagePage = page(Page::Image);
    const QSize size = imageBitmap_.size();
    // Evaluated twice: the first pass gives the offsets to draw at; drawing can add or remove
    // scroll bars, which changes the viewport the second pass measures.
    auto axes = [&] {
        const QSize visible = scrollBox_->viewport()->size();
        return std::pair(originalSizeAxis(imagePage->width(), size.width(), visible.width()),
                         originalSizeAxis(imagePage->height(), size.height(), visible.height()));
    };
    const auto [x, y] = axes();
    redrawAt(QRect(QPoint(x.offset, y.offset), size));
    // The middle of the picture by the view as the picture's own bars leave it.
    const auto [shownX, shownY] = axes();
    scrollBox_->horizontalScrollBar()->setValue(shownX.scrollPosition.value_or(0));
    scrollBox_->verticalScrollBar()->setValue(shownY.scrollPosition.value_or(0));
    shownWidth_ = size.width();
    shownHeight_ = size.height();
    zoomPanel_->setEnabled(true);
}

void GlimmersetMainForm::ZoomInSpeedButtonClick() { zoomByFactor(true); }

void GlimmersetMainForm::ZoomOutSpeedButtonClick() { zoomByFactor(false); }

void GlimmersetMainForm::zoomByFactor(bool zoomIn)
{
    KeyHandlingOff off(*this);
    if (!pictureShown())
        return;
    zoomPanel_->setEnabled(false);
    // The current frame: where the label sits and the size last drawn.
    const QRect shown(outputImage_->pos(), QSize(shownWidth_, shownHeight_));
    // When zoomStep returns nothing, the frame and shown size stay as they are.
    if (const std::optional<QRect> zoomed = zoomStep(shown, scrollBoxSize(), ZoomFactor(), zoomIn)) {
        redrawAt(*zoomed);
        shownWidth_ = zoomed->width();
        shownHeight_ = zoomed->height();
    }
    zoomPanel_->setEnabled(true);
}

void GlimmersetMainForm::RestoreOriginalSize()
{
    if (!pictureShown())
        return;
    // Centres the label at its current drawn size; nothing is redrawn.
    scrollBox_->movePicture(centreInBox(scrollBoxSize(), outputImage_->size()));
}

void GlimmersetMainForm::MoreLessCornerButtonClick() { zoomPanel_->MoreLessCornerButtonClick(); }

double GlimmersetMainForm::ZoomFactor() const { return zoomPanel_->zoomFactor(); }

QLineEdit* GlimmersetMainForm::ZoomEdit() const { return zoomPanel_->ZoomEdit(); }

QSlider* GlimmersetMainForm::ZoomTrackBar() const { return zoomPanel_->ZoomTrackBar(); }

bool GlimmersetMainForm::zoomToolbarVisible() const { return zoomToolbarItem_->isChecked(); }

void GlimmersetMainForm::setZoomToolbarVisible(bool visible)
{
    // Setting the check here keeps the menu item in step when the change comes from code.
    zoomToolbarItem_->setChecked(visible);
    zoomPanel_->setVisible(visible);
    if (visible)
        zoomPanel_->raise();
}

// --- stepping and keys

bool GlimmersetMainForm::stepFolder(StepKey key)
{
    // Stepping works only on the Image page.
    if (pageControl_->currentWidget() != page(Page::Image))
        return false;
    const std::optional<QString> next = stepper_.step(key);
    if (!next)
        return false;
    // True only when the stepped-to file loaded.
    return OpenFile(*next);
}

bool GlimmersetMainForm::FormKeyDown(int key)
{
    // Ignored while another handler holds KeyHandlingOff, which stops repeated keys from
    // re-entering an open or save.
    if (!keyHandlingEnabled())
        return false;
    KeyHandlingOff off(*this);
    // Escape closes the window from any page.
    if (key == Qt::Key_Escape) {
        close();
        return true;
    }
    // All other keys act only on the Image page and are otherwise left to the widget.
    if (pageControl_->currentWidget() != page(Page::Image))
        return false;
    switch (key) {
    case Qt::Key_O:
        OpenButtonClick();
        return true;
    case Qt::Key_S:
        // S is consumed even with no frame drawn, so it never reaches the widget.
        if (pictureShown())
            SaveButtonClick();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter toggles between maximised and normal.
        if (windowState() & Qt::WindowMaximized)
            showNormal();
        else
            showMaximized();
        return true;
    case Qt::Key_F1:
    case Qt::Key_Help:
        MenuItemHelpContentsClick();
        return true;
    case Qt::Key_Left:
    case Qt::Key_PageUp:
        stepFolder(StepKey::Previous);
        return true;
    case Qt::Key_Right:
    case Qt::Key_PageDown:
        stepFolder(StepKey::Next);
        return true;
    case Qt::Key_Home:
        stepFolder(StepKey::Home);
        return true;
    case Qt::Key_End:
        stepFolder(StepKey::End);
        return true;
    default:
        return false;
    }
}

// --- events

void GlimmersetMainForm::closeEvent(QCloseEvent* event)
{
    // Listeners hear of the close first; the close is always accepted.
    emit closing();
    event->accept();
}

void GlimmersetMainForm::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    window_support::placeOnShowing(*this, *event);
}

void GlimmersetMainForm::watchKeysOf(QWidget* widget)
{
    // Widgets of other top-level windows, such as dialogs, are not watched.
    if (widget->window() != this)
        return;
    widget->installEventFilter(this);
    // findChildren searches the whole subtree, so a widget added with children already in place is
    // covered at once.
    for (QWidget* child : widget->findChildren<QWidget*>())
        if (child->window() == this)
            child->installEventFilter(this);
}

bool GlimmersetMainForm::eventFilter(QObject* watched, QEvent* event)
{
    // The window sees the keys of its own widgets before they do (the window's key preview); a
    // widget that joins the window is watched from then on. Other windows, dialogs and menus never
    // are, even those the window owns.
    if (event->type() == QEvent::ChildAdded) {
        // The filter sits on the parent, so it sees its children being added; returning false lets
        // the addition go ahead.
        QObject* child = static_cast<QChildEvent*>(event)->child();
        if (child->isWidgetType())
            watchKeysOf(static_cast<QWidget*>(child));
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    // Only widgets whose top-level window is this one; other windows keep their own keys.
    if (!widget || widget->window() != this)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    // Keys typed into an edit stay the edit's, but Esc and F1 always reach the window.
    const bool inEdit = qobject_cast<QLineEdit*>(widget) != nullptr;
    const bool windowKey = key->key() == Qt::Key_Escape || key->key() == Qt::Key_F1;
    // Keys with any modifier pass to the widget. FormKeyDown's result decides whether the widget
    // still receives the key: true consumes it.
    if ((!inEdit || windowKey) && key->modifiers() == Qt::NoModifier)
        return FormKeyDown(key->key());
    return false;
}

}  // namespace image_viewer
