#include "image_viewer/glimmerset_main_form.h"

#include "image_viewer/image_formats.h"
#include "image_viewer/status_lines.h"
#include "image_viewer/wsq_properties_form.h"
#include "image_viewer/zoom_arithmetic.h"

#include "window_support/screen_cursors.h"
#include "window_support/user_prompts.h"

#include "record_library/model/library_pictures.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSlider>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace image_viewer {

namespace {

constexpr int kFoldedPanelHeight = 120;
constexpr int kUnfoldedPanelHeight = 168;
constexpr int kPanelWidth = 150;

QString helpText()
{
    return QStringLiteral("To open image press \u201cO\u201d key.\r\nTo save image press \u201cS\u201d key.\r\n\r\n"
                          "To navigate through images in current directory please use keyboard keys:\r\n"
                          "Page Down, Page Up, right arrow, left arrow,\r\nor use mouse wheel up and down.\r\n\r\n"
                          "To maximize window press Enter.\r\nTo close Glimmerset press ESC.");
}

}  // namespace

GlimmersetMainForm::GlimmersetMainForm(ViewerServices services, QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("GlimmersetMainForm"));
    if (!services.messages)
        ownMessages_ = std::make_unique<window_support::QtMessageBoxes>();
    if (!services.files)
        ownFiles_ = std::make_unique<window_support::QtFileDialogs>();
    messages_ = services.messages ? services.messages : ownMessages_.get();
    files_ = services.files ? services.files : ownFiles_.get();

    record_library::registerLibraryPictures();
    window_support::installScreenCursors();
    openHandCursor_ = window_support::screenCursor(window_support::kHandGrabber);
    closedHandCursor_ = window_support::screenCursor(window_support::kHandGrabberFist);

    setWindowTitle(ProductCaption);
    resize(960, 720);
    buildPages();
    buildMenus();
    wsqForm_ = new WSQpropertiesForm(*messages_, this);
    centreOnScreen();
    qApp->installEventFilter(this);
}

GlimmersetMainForm::~GlimmersetMainForm() { qApp->removeEventFilter(this); }

void GlimmersetMainForm::centreOnScreen()
{
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->geometry();
    move(area.left() + (area.width() - width()) / 2, area.top() + (area.height() - height()) / 2);
}

// --- building

void GlimmersetMainForm::buildMenus()
{
    menuBar()->setObjectName(QStringLiteral("GlimmersetMainMenu"));
    auto addMenu = [this](const char* name, const QString& title) {
        QMenu* menu = menuBar()->addMenu(title);
        menu->setObjectName(QLatin1String(name));
        return menu;
    };
    auto addItem = [this](QMenu* menu, const char* name, const QString& text, auto handler) {
        QAction* action = menu->addAction(text);
        action->setObjectName(QLatin1String(name));
        connect(action, &QAction::triggered, this, handler);
        return action;
    };

    QMenu* file = addMenu("MenuFile", QStringLiteral("File"));
    addItem(file, "MenuOpenImage", QStringLiteral("Open Image"), [this] { OpenButtonClick(); });
    QAction* save = addItem(file, "MenuSaveImage", QStringLiteral("Save Image"), [this] { SaveButtonClick(); });
    addItem(file, "MenuExit", QStringLiteral("Exit"), [this] { close(); });
    connect(file, &QMenu::aboutToShow, this, [this, save] { save->setEnabled(pictureShown()); });

    QMenu* edit = addMenu("MenuEdit", QStringLiteral("Edit"));
    QAction* copy = addItem(edit, "MenuCopy", QStringLiteral("Copy"), [this] { CopyButtonClick(); });
    QAction* paste = addItem(edit, "MenuPaste", QStringLiteral("Paste"), [this] { PasteButtonClick(); });
    connect(edit, &QMenu::aboutToShow, this, [this, copy, paste] {
        const QMimeData* clipboardData = QGuiApplication::clipboard()->mimeData();
        paste->setEnabled(clipboardData && clipboardData->hasImage());
        copy->setEnabled(pictureShown());
    });

    QMenu* view = addMenu("MenuView", QStringLiteral("View"));
    zoomToolbarItem_ = addItem(view, "MenuZoomToolbar", QStringLiteral("Show zoom toolbar"),
                               [this](bool checked) { setZoomToolbarVisible(checked); });
    zoomToolbarItem_->setCheckable(true);

    QMenu* tools = addMenu("MenuTools", QStringLiteral("Tools"));
    addItem(tools, "MenuFileFormatConverter", QStringLiteral("File format converter"),
            [this] { showPage(Page::Converter); });
    addItem(tools, "MenuNISTType8Converter", QStringLiteral("NIST Type-8 signature image converter"),
            [this] { showPage(Page::NISTType8Data); });

    QMenu* help = addMenu("MenuHelp", QStringLiteral("Help"));
    addItem(help, "MenuItemHelpContents", QStringLiteral("Help contents"), [this] { MenuItemHelpContentsClick(); });
    help->addAction(QStringLiteral("Check for updates"))->setObjectName(QStringLiteral("MenuCheckForUpdates"));
    addItem(help, "MenuAboutGlimmerset", QStringLiteral("About Glimmerset"), [this] { showPage(Page::About); });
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
    static constexpr PageName kPages[] = {
        {"TabSheetMenu", "Menu"},           {"TabSheetWSQproperties", "WSQ properties"},
        {"TabSheetImage", "Image"},         {"TabSheetConverter", "Converter"},
        {"TabSheetFileBrowser", "File Browser"}, {"TabSheetNISTType8Data", "NIST Type-8 image"},
        {"TabSheetAbout", "About"},
    };
    for (int index = 0; index < 7; ++index) {
        auto* sheet = new QWidget;
        sheet->setObjectName(QLatin1String(kPages[index].name));
        pages_[index] = sheet;
        pageControl_->addTab(sheet, QLatin1String(kPages[index].caption));
    }
    for (int index = 0; index < 7; ++index)
        pageControl_->setTabVisible(index, index == static_cast<int>(Page::Image));
    pageControl_->setCurrentIndex(static_cast<int>(Page::Image));
    layout->addWidget(pageControl_, 1);

    statusLine_ = new QLabel(central);
    statusLine_->setObjectName(QStringLiteral("BottomStatusBar"));
    statusLine_->setFrameShape(QFrame::StyledPanel);
    statusLine_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    statusLine_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    layout->addWidget(statusLine_);
    setCentralWidget(central);

    // The developer page's own buttons join these two.
    auto* menuLayout = new QVBoxLayout(page(Page::Menu));
    openButton_ = new QPushButton(QStringLiteral("Open"), page(Page::Menu));
    openButton_->setObjectName(QStringLiteral("OpenButton"));
    saveButton_ = new QPushButton(QStringLiteral("Save"), page(Page::Menu));
    saveButton_->setObjectName(QStringLiteral("SaveButton"));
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
    scrollBox_ = new QScrollArea(imagePage);
    scrollBox_->setObjectName(QStringLiteral("ProcessedImageScrollBox"));
    scrollBox_->setWidgetResizable(false);
    scrollBox_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    canvas_ = new QWidget;
    canvas_->setObjectName(QStringLiteral("ProcessedImageCanvas"));
    outputImage_ = new QLabel(canvas_);
    outputImage_->setObjectName(QStringLiteral("OutputImage"));
    outputImage_->setCursor(openHandCursor_);
    outputImage_->installEventFilter(this);
    outputImage_->setGeometry(0, 0, 0, 0);
    scrollBox_->setWidget(canvas_);
    scrollBox_->viewport()->installEventFilter(this);
    layout->addWidget(scrollBox_);
    buildZoomPanel(imagePage);
}

void GlimmersetMainForm::buildZoomPanel(QWidget* imagePage)
{
    zoomPanel_ = new QFrame(imagePage);
    zoomPanel_->setObjectName(QStringLiteral("ZoomPanel"));
    zoomPanel_->setFrameShape(QFrame::Panel);
    zoomPanel_->setFrameShadow(QFrame::Raised);
    zoomPanel_->setAutoFillBackground(true);
    zoomPanel_->setCursor(openHandCursor_);
    zoomPanel_->installEventFilter(this);
    auto* layout = new QVBoxLayout(zoomPanel_);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(4);

    auto makeButton = [this](const char* name, const QString& text, const QString& hint, auto handler) {
        auto* button = new QToolButton(zoomPanel_);
        button->setObjectName(QLatin1String(name));
        button->setText(text);
        button->setToolTip(hint);
        button->setCursor(Qt::ArrowCursor);
        connect(button, &QToolButton::clicked, this, handler);
        return button;
    };
    auto* stepRow = new QHBoxLayout;
    stepRow->addWidget(makeButton("PreviousImageButton", QStringLiteral("<<"), QStringLiteral("Previous image"),
                                  [this] { stepFolder(StepKey::Previous); }));
    stepRow->addWidget(makeButton("NextImageButton", QStringLiteral(">>"), QStringLiteral("Next image"),
                                  [this] { stepFolder(StepKey::Next); }));
    layout->addLayout(stepRow);
    auto* zoomRow = new QHBoxLayout;
    zoomRow->addWidget(makeButton("FitViewSpeedButton", QStringLiteral("Fit"), QStringLiteral("Fit view"),
                                  [this] { FitViewSpeedButtonClick(); }));
    zoomRow->addWidget(makeButton("ZoomInSpeedButton", QStringLiteral("+"), QStringLiteral("Zoom in"),
                                  [this] { ZoomInSpeedButtonClick(); }));
    zoomRow->addWidget(makeButton("ZoomOutSpeedButton", QStringLiteral("-"), QStringLiteral("Zoom out"),
                                  [this] { ZoomOutSpeedButtonClick(); }));
    zoomRow->addWidget(makeButton("OriginalSizeSpeedButton", QStringLiteral("1:1"), QStringLiteral("Original size"),
                                  [this] { OriginalSizeSpeedButtonClick(); }));
    layout->addLayout(zoomRow);
    moreLessButton_ = makeButton("MoreLessCornerButton", QStringLiteral("More"), QStringLiteral("Open zoom settings"),
                                 [this] { MoreLessCornerButtonClick(); });
    moreLessButton_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    layout->addWidget(moreLessButton_);

    zoomLabel_ = new QLabel(QStringLiteral("Zoom scale"), zoomPanel_);
    zoomLabel_->setObjectName(QStringLiteral("ZoomLabel"));
    layout->addWidget(zoomLabel_);
    auto* factorRow = new QHBoxLayout;
    zoomTrackBar_ = new QSlider(Qt::Horizontal, zoomPanel_);
    zoomTrackBar_->setObjectName(QStringLiteral("ZoomTrackBar"));
    zoomTrackBar_->setRange(kZoomTrackBarMin, kZoomTrackBarMax);
    zoomTrackBar_->setCursor(Qt::ArrowCursor);
    zoomEdit_ = new QLineEdit(zoomPanel_);
    zoomEdit_->setObjectName(QStringLiteral("ZoomEdit"));
    zoomEdit_->setMaximumWidth(48);
    zoomEdit_->installEventFilter(this);
    factorRow->addWidget(zoomTrackBar_);
    factorRow->addWidget(zoomEdit_);
    layout->addLayout(factorRow);
    layout->addStretch(1);

    zoomFactor_ = kDefaultZoomFactor;
    zoomEdit_->setText(zoomEditText(zoomFactor_, localeDecimalSeparator()));
    {
        const QSignalBlocker blocker(zoomTrackBar_);
        zoomTrackBar_->setValue(trackBarPositionOfZoom(zoomFactor_));
    }
    connect(zoomTrackBar_, &QSlider::valueChanged, this, [this](int position) { ZoomTrackBarChange(position); });
    // textEdited fires for the user's edits only, so a set-back never runs the handler again.
    connect(zoomEdit_, &QLineEdit::textEdited, this, [this] { ZoomEditChange(); });

    zoomPanelExpanded_ = true;
    MoreLessCornerButtonClick();  // starts folded
    zoomPanel_->move(10, 10);
    zoomPanel_->setVisible(false);
    zoomPanel_->raise();
}

// --- pages and menus

QWidget* GlimmersetMainForm::page(Page which) const { return pages_[static_cast<int>(which)]; }

void GlimmersetMainForm::showPage(Page which)
{
    const int index = static_cast<int>(which);
    pageControl_->setTabVisible(index, true);
    pageControl_->setCurrentIndex(index);
}

void GlimmersetMainForm::hidePage(Page which)
{
    if (which == Page::Image)
        return;
    pageControl_->setTabVisible(static_cast<int>(which), false);
    pageControl_->setCurrentWidget(page(Page::Image));
}

QAction* GlimmersetMainForm::menuItem(const char* objectName) const
{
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
    // One line, as a status bar shows it: a WSQ comment's line breaks must not push the picture up.
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral(" ")).replace(QLatin1Char('\n'), QLatin1Char(' '));
    shown.replace(QLatin1Char('\r'), QLatin1Char(' '));
    statusLine_->setText(shown);
    statusLine_->setToolTip(text);
}

bool GlimmersetMainForm::pictureShown() const { return !outputImage_->pixmap().isNull(); }

// --- opening

bool GlimmersetMainForm::OpenFile(const QString& fileName)
{
    QElapsedTimer stopwatch;
    stopwatch.start();
    if (!batchMode_) {
        setStatusText(openingLine(fileName));
        statusLine_->repaint();
    }
    LoadedImage loaded = loadImageFile(fileName);
    if (loaded.type8Width > 0)
        type8_ = {loaded.type8Compression, loaded.type8Width, loaded.type8Height, type8_.invertSavedImage};
    if (!loaded.ok()) {
        showLoadFailure(fileName, loaded.status);
        return false;
    }
    const QString depth = depthText(loaded.picture.format());
    if (isToolkitExtension(loaded.extension))
        setStatusText(openInfoLine(loaded.picture.width(), loaded.picture.height(), loaded.extension, depth,
                                   std::nullopt, 0));
    if (batchMode_) {
        imageBitmap_ = std::move(loaded.picture);
        return true;
    }

    saveButton_->setEnabled(true);
    pageControl_->setCurrentWidget(page(Page::Image));
    takePicture(std::move(loaded.picture));
    OriginalSizeSpeedButtonClick();
    emit pictureOpened(imageWidth_, imageHeight_);
    setStatusText(openInfoLine(imageWidth_, imageHeight_, loaded.extension, depth, loaded.wsq,
                               type8_.Type8Compression) +
                  loadingTimeText(static_cast<double>(stopwatch.nsecsElapsed()) / 1e6, localeDecimalSeparator()));
    setWindowTitle(QFileInfo(fileName).fileName() + QStringLiteral(" - ") + ProductCaption);
    return true;
}

void GlimmersetMainForm::showLoadFailure(const QString& fileName, LoadedImage::Status status)
{
    const LoadFailureMessage message = loadFailureMessage(fileName, status);
    window_support::MessageRequest request;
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
    request.parent = this;
    const std::optional<window_support::FileChoice> choice = files_->openFile(request);
    if (!choice || choice->fileName.isEmpty())
        return;
    batchMode_ = false;
    stepper_.fileChosen(choice->fileName);
    openedFileName_ = choice->fileName;
    OpenFile(choice->fileName);
}

bool GlimmersetMainForm::OpenCommandLineFile(const QString& fileName)
{
    show();
    batchMode_ = false;
    stepper_.fileChosen(fileName);
    openedFileName_ = fileName;
    return OpenFile(fileName);
}

// --- saving

bool GlimmersetMainForm::SaveFile(const QString& fileName, int code)
{
    const SaveOutcome outcome = saveImageFile(imageBitmap_, fileName, code, type8_.invertSavedImage);
    if (outcome.plan.route == SavePlan::Route::Type8) {
        type8_.Type8Compression = outcome.type8.compression;
        type8_.Type8Width = outcome.type8.width;
        type8_.Type8Height = outcome.type8.height;
    }
    return outcome.written;
}

bool GlimmersetMainForm::confirmOverwrite(const QStringList& files)
{
    QStringList existing;
    for (const QString& file : files)
        if (QFileInfo::exists(file))
            existing.append(file);
    if (existing.isEmpty())
        return true;
    window_support::MessageRequest request;
    request.icon = QMessageBox::Question;
    request.caption = QStringLiteral("Glimmerset");
    request.text = (existing.size() == 1 ? QStringLiteral("This file already exists:\r\n")
                                         : QStringLiteral("These files already exist:\r\n")) +
                   existing.join(QStringLiteral("\r\n")) + QStringLiteral("\r\nDo you want to replace it?");
    if (existing.size() > 1)
        request.text.replace(QStringLiteral("replace it?"), QStringLiteral("replace them?"));
    request.buttons = QMessageBox::Yes | QMessageBox::No;
    request.parent = this;
    return messages_->show(request) == QMessageBox::Yes;
}

void GlimmersetMainForm::SaveButtonClick()
{
    KeyHandlingOff off(*this);
    if (imageBitmap_.isNull())
        return;
    window_support::FileDialogRequest request;
    request.caption = QStringLiteral("Save Image");
    request.filters = saveDialogFilters();
    request.filterIndex = saveFilterIndex_;
    request.fileName = openedFileName_.isEmpty()
                           ? QString()
                           : changeFileExtension(openedFileName_, OutputExtensionList()[saveFilterIndex_ - 1]);
    request.parent = this;
    const std::optional<window_support::FileChoice> choice = files_->saveFile(request);
    if (!choice || choice->fileName.isEmpty())
        return;
    const int code = std::clamp(choice->filterIndex, 1, kSaveFormatCount);
    saveFilterIndex_ = code;
    saveChosenFile(choice->fileName, code);
}

bool GlimmersetMainForm::saveChosenFile(const QString& fileName, int code)
{
    batchMode_ = false;
    const SavePlan plan = planSave(fileName, code);
    window_support::MessageRequest failure;
    failure.icon = QMessageBox::Critical;
    failure.caption = QStringLiteral("Ostrevane error");
    failure.parent = this;
    if (plan.route == SavePlan::Route::Refused) {
        failure.text = QStringLiteral("Error: cannot write ") + fileName +
                       QStringLiteral("\r\nA Type-8 image file needs an extension other than \".txt\", which its "
                                      "side file takes.");
        messages_->show(failure);
        return false;
    }
    if (!confirmOverwrite(plan.writtenFiles()))
        return false;
    // Asked for the WSQ entry even when a typed toolkit extension picks another format.
    if (code == kSaveWsq)
        ShowWSQpropertiesForm();
    if (!SaveFile(fileName, code)) {
        failure.text = QStringLiteral("Error: cannot write ") + plan.finalName;
        messages_->show(failure);
        return false;
    }
    return true;
}

void GlimmersetMainForm::showOpenedPicture(QImage picture, const QString& statusLine, const QString& fileName)
{
    saveButton_->setEnabled(true);
    pageControl_->setCurrentWidget(page(Page::Image));
    takePicture(std::move(picture));
    OriginalSizeSpeedButtonClick();
    setStatusText(statusLine);
    setWindowTitle(QFileInfo(fileName).fileName() + QStringLiteral(" - ") + ProductCaption);
}

void GlimmersetMainForm::ShowWSQpropertiesForm()
{
    wsqForm_->fillFromSettings();
    wsqForm_->exec();
    wsqForm_->storeEdits();
}

void GlimmersetMainForm::setBatchMode(bool on)
{
    batchMode_ = on;
    if (!on && pendingHandOver_) {
        PendingHandOver handOver = std::move(*pendingHandOver_);
        pendingHandOver_.reset();
        showHandedOverImage(handOver.picture, handOver.statusLine);
    }
}

// --- picture state

void GlimmersetMainForm::takePicture(QImage picture)
{
    imageBitmap_ = std::move(picture);
    imageWidth_ = imageBitmap_.width();
    imageHeight_ = imageBitmap_.height();
    aspectRatio_ = aspectRatioOf(imageWidth_, imageHeight_);
    redrawAt(QRect(0, 0, imageWidth_, imageHeight_));
    shownWidth_ = imageWidth_;
    shownHeight_ = imageHeight_;
}

void GlimmersetMainForm::redrawAt(const QRect& geometry)
{
    const QImage drawn = geometry.size() == imageBitmap_.size()
                             ? imageBitmap_
                             : imageBitmap_.scaled(geometry.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    outputImage_->setPixmap(QPixmap::fromImage(drawn));
    outputImage_->setGeometry(geometry);
    updateCanvasSize();
}

void GlimmersetMainForm::updateCanvasSize()
{
    // The canvas fills the view (so a dragged picture is not clipped) and reaches the picture's
    // right and bottom edges (so they can be scrolled to). The view is measured without the scroll
    // bars that the picture itself will not need: a bar that only the canvas caused would stay.
    const QRect picture = outputImage_->geometry();
    const QSize full = scrollBox_->maximumViewportSize();
    const int bar = scrollBox_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scrollBox_);
    bool horizontal = picture.right() + 1 > full.width();
    bool vertical = picture.bottom() + 1 > full.height();
    if (horizontal && !vertical)
        vertical = picture.bottom() + 1 > full.height() - bar;
    if (vertical && !horizontal)
        horizontal = picture.right() + 1 > full.width() - bar;
    const int viewWidth = full.width() - (vertical ? bar : 0);
    const int viewHeight = full.height() - (horizontal ? bar : 0);
    canvas_->resize(std::max(viewWidth, picture.right() + 1), std::max(viewHeight, picture.bottom() + 1));
}

QSize GlimmersetMainForm::scrollBoxSize() const { return scrollBox_->size(); }

bool GlimmersetMainForm::showHandedOverImage(const QImage& picture, const QString& statusLine)
{
    if (batchMode_) {
        pendingHandOver_ = PendingHandOver{picture, statusLine};
        return false;
    }
    takePicture(picture);
    setStatusText(statusLine);
    pageControl_->setCurrentWidget(page(Page::Image));
    show();
    raise();
    activateWindow();
    if (QLayout* layout = centralWidget()->layout())
        layout->activate();
    FitViewSpeedButtonClick();
    return true;
}

// --- clipboard

void GlimmersetMainForm::CopyButtonClick()
{
    if (!pictureShown())
        return;
    QGuiApplication::clipboard()->setImage(imageBitmap_);
}

void GlimmersetMainForm::PasteButtonClick()
{
    const QMimeData* clipboardData = QGuiApplication::clipboard()->mimeData();
    if (!clipboardData || !clipboardData->hasImage())
        return;
    QImage picture = QGuiApplication::clipboard()->image();
    if (picture.isNull())
        return;
    takePicture(std::move(picture));
    setStatusText(pasteInfoLine(imageWidth_, imageHeight_, depthText(imageBitmap_.format())));
    RestoreOriginalSize();
    pageControl_->setCurrentWidget(page(Page::Image));
}

// --- zoom

void GlimmersetMainForm::FitViewSpeedButtonClick()
{
    KeyHandlingOff off(*this);
    if (!pictureShown())
        return;
    zoomPanel_->setEnabled(false);
    scrollBox_->horizontalScrollBar()->setValue(0);
    scrollBox_->verticalScrollBar()->setValue(0);
    const QRect fitted = fitToBox(scrollBoxSize(), aspectRatio_);
    redrawAt(fitted);
    shownWidth_ = fitted.width();
    shownHeight_ = fitted.height();
    zoomPanel_->setEnabled(true);
}

void GlimmersetMainForm::OriginalSizeSpeedButtonClick()
{
    KeyHandlingOff off(*this);
    if (!pictureShown())
        return;
    zoomPanel_->setEnabled(false);
    const QWidget* imagePage = page(Page::Image);
    const QSize size = imageBitmap_.size();
    const QSize visible = scrollBox_->viewport()->size();
    const OriginalSizeAxis x = originalSizeAxis(imagePage->width(), size.width(), visible.width());
    const OriginalSizeAxis y = originalSizeAxis(imagePage->height(), size.height(), visible.height());
    redrawAt(QRect(QPoint(x.offset, y.offset), size));
    scrollBox_->horizontalScrollBar()->setValue(x.scrollPosition.value_or(0));
    scrollBox_->verticalScrollBar()->setValue(y.scrollPosition.value_or(0));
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
    const QRect shown(outputImage_->pos(), QSize(shownWidth_, shownHeight_));
    if (const std::optional<QRect> zoomed = zoomStep(shown, scrollBoxSize(), zoomFactor_, zoomIn)) {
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
    outputImage_->move(centreInBox(scrollBoxSize(), outputImage_->size()));
    updateCanvasSize();
}

void GlimmersetMainForm::MoreLessCornerButtonClick()
{
    zoomPanelExpanded_ = !zoomPanelExpanded_;
    zoomLabel_->setVisible(zoomPanelExpanded_);
    zoomEdit_->setVisible(zoomPanelExpanded_);
    zoomTrackBar_->setVisible(zoomPanelExpanded_);
    moreLessButton_->setText(zoomPanelExpanded_ ? QStringLiteral("Less") : QStringLiteral("More"));
    moreLessButton_->setToolTip(zoomPanelExpanded_ ? QStringLiteral("Close zoom settings")
                                                   : QStringLiteral("Open zoom settings"));
    moreLessButton_->setIcon(QIcon(zoomPanelExpanded_ ? QStringLiteral(":/MORE_SETTINGS_ARROW_UP")
                                                      : QStringLiteral(":/MORE_SETTINGS_ARROW_DOWN")));
    zoomPanel_->setFixedSize(kPanelWidth, zoomPanelExpanded_ ? kUnfoldedPanelHeight : kFoldedPanelHeight);
    if (QWidget* area = zoomPanel_->parentWidget())
        zoomPanel_->move(keepPanelInside(area->rect(), zoomPanel_->size(), zoomPanel_->pos()));
}

bool GlimmersetMainForm::zoomToolbarVisible() const { return zoomToolbarItem_->isChecked(); }

void GlimmersetMainForm::setZoomToolbarVisible(bool visible)
{
    zoomToolbarItem_->setChecked(visible);
    zoomPanel_->setVisible(visible);
    if (visible)
        zoomPanel_->raise();
}

void GlimmersetMainForm::ZoomTrackBarChange(int position)
{
    zoomFactor_ = zoomFactorOfTrackBar(position);
    zoomEdit_->setText(zoomEditText(zoomFactor_, localeDecimalSeparator()));
}

void GlimmersetMainForm::ZoomEditChange()
{
    const ZoomEditResult result = checkZoomEditText(zoomEdit_->text(), localeDecimalSeparator());
    switch (result.verdict) {
    case ZoomEditVerdict::Empty:
    case ZoomEditVerdict::NotNumber:
        return;
    case ZoomEditVerdict::TooSmall:
    case ZoomEditVerdict::TooLarge: {
        window_support::MessageRequest request;
        request.caption = QStringLiteral("Glimmerset");
        request.text = result.verdict == ZoomEditVerdict::TooSmall ? kZoomTooSmallMessage : kZoomTooLargeMessage;
        request.parent = this;
        messages_->show(request);
        zoomEdit_->setText(zoomEditText(zoomEditSavedValue_, localeDecimalSeparator()));
        return;
    }
    case ZoomEditVerdict::Accepted:
        break;
    }
    {
        const QSignalBlocker blocker(zoomTrackBar_);
        zoomTrackBar_->setValue(trackBarPositionOfZoom(result.value));
    }
    zoomFactor_ = result.value;
}

void GlimmersetMainForm::ZoomEditEnter()
{
    const ZoomEditResult result = checkZoomEditText(zoomEdit_->text(), localeDecimalSeparator());
    if (result.verdict != ZoomEditVerdict::Empty && result.verdict != ZoomEditVerdict::NotNumber)
        zoomEditSavedValue_ = result.value;
}

void GlimmersetMainForm::ZoomEditExit()
{
    if (zoomEdit_->text().isEmpty())
        zoomEdit_->setText(zoomEditText(zoomEditSavedValue_, localeDecimalSeparator()));
}

bool GlimmersetMainForm::zoomEditKey(QKeyEvent* event)
{
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
        return false;
    static const QList<int> navigation{Qt::Key_Delete, Qt::Key_Backspace, Qt::Key_Left,
                                       Qt::Key_Right,  Qt::Key_Return,    Qt::Key_Enter,
                                       Qt::Key_Tab,    Qt::Key_Backtab,   Qt::Key_Escape};
    const QChar character = event->text().isEmpty() ? QChar() : event->text().front();
    return !zoomEditKeyAllowed(zoomEdit_->text(), character, navigation.contains(event->key()),
                               localeDecimalSeparator());
}

// --- stepping and keys

bool GlimmersetMainForm::stepFolder(StepKey key)
{
    if (pageControl_->currentWidget() != page(Page::Image))
        return false;
    const std::optional<QString> next = stepper_.step(key);
    if (!next)
        return false;
    return OpenFile(*next);
}

bool GlimmersetMainForm::FormKeyDown(int key)
{
    if (!keyHandlingEnabled())
        return false;
    KeyHandlingOff off(*this);
    if (key == Qt::Key_Escape) {
        close();
        return true;
    }
    if (pageControl_->currentWidget() != page(Page::Image))
        return false;
    switch (key) {
    case Qt::Key_O:
        OpenButtonClick();
        return true;
    case Qt::Key_S:
        if (pictureShown())
            SaveButtonClick();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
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
    emit closing();
    event->accept();
}

void GlimmersetMainForm::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    centreOnScreen();
}

void GlimmersetMainForm::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    if (QWidget* area = zoomPanel_->parentWidget())
        zoomPanel_->move(keepPanelInside(area->rect(), zoomPanel_->size(), zoomPanel_->pos()));
    RestoreOriginalSize();
}

bool GlimmersetMainForm::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyPress) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || widget->window() != this)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (watched == zoomEdit_ && zoomEditKey(key))
            return true;
        // Keys typed into an edit stay the edit's, but Esc and F1 always reach the window.
        const bool inEdit = qobject_cast<QLineEdit*>(widget) != nullptr;
        const bool windowKey = key->key() == Qt::Key_Escape || key->key() == Qt::Key_F1;
        if ((!inEdit || windowKey) && key->modifiers() == Qt::NoModifier)
            return FormKeyDown(key->key());
        return false;
    }
    if (watched == zoomEdit_) {
        if (type == QEvent::FocusIn)
            ZoomEditEnter();
        else if (type == QEvent::FocusOut)
            ZoomEditExit();
        return false;
    }
    if (watched == scrollBox_->viewport() && type == QEvent::Wheel) {
        const auto* wheel = static_cast<QWheelEvent*>(event);
        if (wheel->angleDelta().y() != 0 && keyHandlingEnabled()) {
            KeyHandlingOff off(*this);
            stepFolder(wheel->angleDelta().y() < 0 ? StepKey::Next : StepKey::Previous);
        }
        return true;
    }
    const bool mouseEvent =
        type == QEvent::MouseButtonPress || type == QEvent::MouseMove || type == QEvent::MouseButtonRelease;
    if (watched == outputImage_ && mouseEvent) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (type == QEvent::MouseButtonPress) {
            pictureGrabOffset_ = mouse->globalPosition().toPoint() - outputImage_->pos();
            pictureDragging_ = true;
            outputImage_->setCursor(closedHandCursor_);
            return true;
        }
        if (type == QEvent::MouseMove && pictureDragging_) {
            if (mouse->buttons() == Qt::LeftButton && mouse->modifiers() == Qt::NoModifier)
                outputImage_->move(mouse->globalPosition().toPoint() - pictureGrabOffset_);
            else
                pictureDragging_ = false;
            return true;
        }
        if (type == QEvent::MouseButtonRelease) {
            pictureDragging_ = false;
            outputImage_->setCursor(openHandCursor_);
            return true;
        }
        return false;
    }
    if (watched == zoomPanel_ && mouseEvent) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (type == QEvent::MouseButtonPress) {
            panelPressPosition_ = mouse->position().toPoint();
            panelDragging_ = true;
            zoomPanel_->setCursor(closedHandCursor_);
            return true;
        }
        if (type == QEvent::MouseMove && panelDragging_) {
            const QPoint proposed = zoomPanel_->pos() + mouse->position().toPoint() - panelPressPosition_;
            zoomPanel_->move(keepPanelInside(zoomPanel_->parentWidget()->rect(), zoomPanel_->size(), proposed));
            return true;
        }
        if (type == QEvent::MouseButtonRelease) {
            panelDragging_ = false;
            zoomPanel_->setCursor(openHandCursor_);
            return true;
        }
    }
    return false;
}

}  // namespace image_viewer
