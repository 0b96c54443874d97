/*
 * Builds the floating zoom panel: buttons that trigger image navigation and zoom members, and a
 * foldable section whose track bar and edit both set the zoom factor. The panel is dragged with
 * any mouse button and kept inside its parent's rectangle, also after folding or unfolding changes
 * its height. The track bar and edit keep each other in step through signal blockers and
 * textEdited. This panel's event filter catches the edit's key presses and focus changes, saving
 * the value at focus-in and restoring it on a rejected or empty entry.
 */
#include "image_viewer/zoom_panel.h"

#include "image_viewer/wsq_properties_form.h"
#include "image_viewer/zoom_arithmetic.h"

#include "window_support/screen_cursors.h"
#include "window_support/user_prompts.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

namespace image_viewer {

namespace {

constexpr int kFoldedPanelHeight = 120;
constexpr int kUnfoldedPanelHeight = 168;
constexpr int kPanelWidth = 150;

}  // namespace

ZoomPanel::ZoomPanel(window_support::MessageBoxes& messages, QWidget* parent)
    : QFrame(parent), messages_(messages), zoomFactor_(kDefaultZoomFactor)
{
    setObjectName(QStringLiteral("ZoomPanel"));
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Raised);
    setAutoFillBackground(true);
    // The hand cursor marks the panel background as draggable. Each button and the track bar set
    // the arrow cursor instead.
    setCursor(window_support::screenCursor(window_support::kHandGrabber));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(4);

    auto makeButton = [this](const char* name, const QString& text, const QString& hint, auto signal) {
        auto* button = new QToolButton(this);
        button->setObjectName(QLatin1String(name));
        button->setText(text);
        button->setToolTip(hint);
        button->setCursor(Qt::ArrowCursor);
        // signal is a pointer to a member of ZoomPanel, so a click on the button calls it on this
        // panel.
        connect(button, &QToolButton::clicked, this, signal);
        return button;
    };
    auto* stepRow = new QHBoxLayout;
    stepRow->addWidget(makeButton("PreviousImageButton", QStringLiteral("<<"), QStringLiteral("Previous image"),
                                  &ZoomPanel::previousImage));
    stepRow->addWidget(
        makeButton("NextImageButton", QStringLiteral(">>"), QStringLiteral("Next image"), &ZoomPanel::nextImage));
    layout->addLayout(stepRow);
    auto* zoomRow = new QHBoxLayout;
    zoomRow->addWidget(
        makeButton("FitViewSpeedButton", QStringLiteral("Fit"), QStringLiteral("Fit view"), &ZoomPanel::fitView));
    zoomRow->addWidget(
        makeButton("ZoomInSpeedButton", QStringLiteral("+"), QStringLiteral("Zoom in"), &ZoomPanel::zoomIn));
    zoomRow->addWidget(
        makeButton("ZoomOutSpeedButton", QStringLiteral("-"), QStringLiteral("Zoom out"), &ZoomPanel::zoomOut));
    zoomRow->addWidget(makeButton("OriginalSizeSpeedButton", QStringLiteral("1:1"), QStringLiteral("Original size"),
                                  &ZoomPanel::originalSize));
    layout->addLayout(zoomRow);
    moreLessButton_ = makeButton("MoreLessCornerButton", QStringLiteral("More"), QStringLiteral("Open zoom settings"),
                                 &ZoomPanel::MoreLessCornerButtonClick);
    moreLessButton_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    layout->addWidget(moreLessButton_);

    zoomLabel_ = new QLabel(QStringLiteral("Zoom scale"), this);
    zoomLabel_->setObjectName(QStringLiteral("ZoomLabel"));
    layout->addWidget(zoomLabel_);
    auto* factorRow = new QHBoxLayout;
    zoomTrackBar_ = new QSlider(Qt::Horizontal, this);
    zoomTrackBar_->setObjectName(QStringLiteral("ZoomTrackBar"));
    zoomTrackBar_->setRange(kZoomTrackBarMin, kZoomTrackBarMax);
    zoomTrackBar_->setCursor(Qt::ArrowCursor);
    zoomEdit_ = new QLineEdit(this);
    zoomEdit_->setObjectName(QStringLiteral("ZoomEdit"));
    zoomEdit_->setMaximumWidth(48);
    // Installed after the window's key filter, so the edit refuses a key before the window sees it.
    zoomEdit_->installEventFilter(this);
    factorRow->addWidget(zoomTrackBar_);
    factorRow->addWidget(zoomEdit_);
    layout->addLayout(factorRow);
    layout->addStretch(1);

    zoomEdit_->setText(zoomEditText(zoomFactor_, localeDecimalSeparator()));
    {
        const QSignalBlocker blocker(zoomTrackBar_);
        // Blocked so the initial position does not run ZoomTrackBarChange, which would replace
        // zoomFactor_ with the track bar's factor.
        zoomTrackBar_->setValue(trackBarPositionOfZoom(zoomFactor_));
    }
    connect(zoomTrackBar_, &QSlider::valueChanged, this, [this](int position) { ZoomTrackBarChange(position); });
    // textEdited fires for the user's edits only, so a set-back never runs the handler again.
    connect(zoomEdit_, &QLineEdit::textEdited, this, [this] { ZoomEditChange(); });

    // Set to true first because the toggle inverts it. The call also fixes the size and clamps the
    // position, so every widget it touches must exist by now.
    expanded_ = true;
    MoreLessCornerButtonClick();  // starts folded
}

void ZoomPanel::MoreLessCornerButtonClick()
{
    expanded_ = !expanded_;
    zoomLabel_->setVisible(expanded_);
    zoomEdit_->setVisible(expanded_);
    zoomTrackBar_->setVisible(expanded_);
    moreLessButton_->setText(expanded_ ? QStringLiteral("Less") : QStringLiteral("More"));
    moreLessButton_->setToolTip(expanded_ ? QStringLiteral("Close zoom settings") : QStringLiteral("Open zoom settings"));
    moreLessButton_->setIcon(QIcon(expanded_ ? QStringLiteral(":/MORE_SETTINGS_ARROW_UP")
                                             : QStringLiteral(":/MORE_SETTINGS_ARROW_DOWN")));
    // Only the height differs between the two states. keepInside follows so that unfolding near
    // the parent's bottom edge does not leave part of the panel outside.
    setFixedSize(kPanelWidth, expanded_ ? kUnfoldedPanelHeight : kFoldedPanelHeight);
    keepInside();
}

void ZoomPanel::keepInside()
{
    // Without a parent there is no area to clamp to, so the position is left as it is.
    if (QWidget* area = parentWidget())
        move(keepPanelInside(area->rect(), size(), pos()));
}

// --- dragging: a press of any button on the panel itself

void ZoomPanel::mousePressEvent(QMouseEvent* event)
{
    // The press point is in panel coordinates. Since the panel moves with the cursor, each move
    // event's offset from this point is the distance still to travel.
    pressPosition_ = event->position().toPoint();
    dragging_ = true;
    setCursor(window_support::screenCursor(window_support::kHandGrabberFist));
}

void ZoomPanel::mouseMoveEvent(QMouseEvent* event)
{
    if (!dragging_) {
        QFrame::mouseMoveEvent(event);
        return;
    }
    const QPoint proposed = pos() + event->position().toPoint() - pressPosition_;
    move(keepPanelInside(parentWidget()->rect(), size(), proposed));
}

void ZoomPanel::mouseReleaseEvent(QMouseEvent*)
{
    dragging_ = false;
    setCursor(window_support::screenCursor(window_support::kHandGrabber));
}

// --- the zoom factor

void ZoomPanel::ZoomTrackBarChange(int position)
{
    zoomFactor_ = zoomFactorOfTrackBar(position);
    // setText does not emit textEdited, so this never triggers ZoomEditChange, and
    // zoomEditSavedValue_ stays as it was.
    zoomEdit_->setText(zoomEditText(zoomFactor_, localeDecimalSeparator()));
}

void ZoomPanel::ZoomEditChange()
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
        request.parent = window();
        messages_.show(request);
        // The edit falls back to the value saved at focus-in, while zoomFactor_ and the track bar
        // keep their values.
        zoomEdit_->setText(zoomEditText(zoomEditSavedValue_, localeDecimalSeparator()));
        return;
    }
    case ZoomEditVerdict::Accepted:
        break;
    }
    {
        // Blocked because the track bar's handler would overwrite the factor and the edit. Typing
        // 1.35 puts the bar at 3, which would reset both to 1.3 while the user types.
        const QSignalBlocker blocker(zoomTrackBar_);
        zoomTrackBar_->setValue(trackBarPositionOfZoom(result.value));
    }
    zoomFactor_ = result.value;
}

void ZoomPanel::ZoomEditEnter()
{
    const ZoomEditResult result = checkZoomEditText(zoomEdit_->text(), localeDecimalSeparator());
    // Any text that reads as a number becomes the value a rejected entry falls back to. An empty
    // or non-number text keeps the previous one.
    if (result.verdict != ZoomEditVerdict::Empty && result.verdict != ZoomEditVerdict::NotNumber)
        zoomEditSavedValue_ = result.value;
}

void ZoomPanel::ZoomEditExit()
{
    // Only an empty edit is restored, from the focus-in value; zoomFactor_ is not touched here.
    if (zoomEdit_->text().isEmpty())
        zoomEdit_->setText(zoomEditText(zoomEditSavedValue_, localeDecimalSeparator()));
}

bool ZoomPanel::zoomEditKeyRefused(const QKeyEvent& event) const
{
    // With Control or Alt held the key is never refused, so shortcuts such as paste reach the
    // edit, and the resulting text is then judged by ZoomEditChange.
    if (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier))
        return false;
    static const QList<int> navigation{Qt::Key_Delete, Qt::Key_Backspace, Qt::Key_Left,
                                       Qt::Key_Right,  Qt::Key_Return,    Qt::Key_Enter,
                                       Qt::Key_Tab,    Qt::Key_Backtab,   Qt::Key_Escape};
    const QChar character = event.text().isEmpty() ? QChar() : event.text().front();
    // The whole current text is judged, selection included. Tab, Backtab and Escape count as
    // navigation, so focus moves and Escape always pass.
    return !zoomEditKeyAllowed(zoomEdit_->text(), character, navigation.contains(event.key()),
                               localeDecimalSeparator());
}

bool ZoomPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != zoomEdit_)
        return QFrame::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::KeyPress:
        // Returning true swallows the key before the edit handles it.
        return zoomEditKeyRefused(*static_cast<QKeyEvent*>(event));
    case QEvent::FocusIn:
        ZoomEditEnter();
        break;
    case QEvent::FocusOut:
        ZoomEditExit();
        break;
    default:
        break;
    }
    // Focus events are only observed: returning false lets the edit handle them normally.
    return false;
}

}  // namespace image_viewer
