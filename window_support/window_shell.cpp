#include "window_support/window_shell.h"

#include <QApplication>
#include <QBasicTimer>
#include <QComboBox>
#include <QGuiApplication>
#include <QEvent>
#include <QMargins>
#include <QPointer>
#include <QScreen>
#include <QShowEvent>
#include <QTimerEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace window_support {

QMenu* MenuBuilder::menu(const char* name, const QString& title)
{
    QMenu* menu = bar_->addMenu(title);
    menu->setObjectName(QLatin1String(name));
    menu->menuAction()->setObjectName(QLatin1String(name) + QStringLiteral("Action"));
    return menu;
}

namespace {

const QScreen* screenOf(const QWidget& window)
{
    return window.screen() ? window.screen() : QGuiApplication::primaryScreen();
}

// The title bar and borders around the client area; none until the window manager has framed the
// window. The window system's own figure, as the widget's may lag behind it.
QMargins frameMargins(const QWidget& window)
{
    if (const QWindow* handle = window.windowHandle())
        return handle->frameMargins();
    const QRect frame = window.frameGeometry();
    const QRect client = window.geometry();
    return {client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
            frame.bottom() - client.bottom()};
}

// The smallest client size the window takes: a minimum set on it, else what its layout needs.
QSize smallestClientSize(const QWidget& window)
{
    const QSize set = window.minimumSize();
    const QSize hint = window.minimumSizeHint().expandedTo(QSize(0, 0));
    return {set.width() > 0 ? set.width() : hint.width(), set.height() > 0 ? set.height() : hint.height()};
}

// Puts the frame at `frame` by setting the client area: a move would put the client where the frame
// should go while the window system has not yet told the widget its frame.
void setFrame(QWidget& window, const QRect& frame, const QMargins& margins)
{
    // Set also where it is already: a window never placed would be placed by the window manager.
    window.setGeometry(frame.marginsRemoved(margins));
}

// How a window is placed within its screen's available area.
enum class Placement {
    Kept,               // where it stands, only moved onto the screen
    CentredOnScreen,    // centred on the whole screen
    CentredOverParent,  // centred over the frame of the window it belongs to
};

// The window a dialog belongs to, while that is shown.
const QWidget* shownParent(const QWidget& window)
{
    const QWidget* parent = window.parentWidget() ? window.parentWidget()->window() : nullptr;
    return parent && parent->isVisible() && !parent->isMinimized() ? parent : nullptr;
}

// The frame as the window system has it (the widget's own figure may lag behind).
QRect shownFrame(const QWidget& window)
{
    const QWindow* handle = window.windowHandle();
    return handle ? handle->frameGeometry() : window.frameGeometry();
}

void placeWithinScreen(QWidget& window, const QScreen& screen, Placement placement)
{
    const QMargins margins = expectedFrameMargins(window);
    const QRect area = screen.availableGeometry();
    QRect frame = window.geometry().marginsAdded(margins);
    const QSize smallest = smallestClientSize(window).grownBy(margins);
    if (placement != Placement::Kept) {
        // Centred, a window may still cover a panel or stand past the screen's edge.
        frame = frameWithinArea(frame, smallest, area);
        const QWidget* parent = placement == Placement::CentredOverParent ? shownParent(window) : nullptr;
        frame.moveTopLeft(centredPosition(parent ? shownFrame(*parent) : screen.geometry(), frame.size()));
    }
    setFrame(window, frameWithinArea(frame, smallest, area), margins);
}

// Places a window once more when the window manager has framed it: until then its title bar and
// borders were not counted, so the frame may stand taller than the screen or above it, or off the
// centre it was meant for. Lives as long as the window; waits from each showing of an unframed
// window until the frame is known. A busy window manager may still apply the place it chose at
// framing, which is where the program had the unframed window, after ours: moved back there, the
// window is placed again; moved anywhere else (by the user, or another program), it is left there,
// and resized it stays where it stands.
class FramedPlacement : public QObject {
public:
    explicit FramedPlacement(QWidget& window) : QObject(&window), window_(window) {}

    static FramedPlacement& of(QWidget& window)
    {
        for (QObject* child : window.children())
            if (auto* placement = dynamic_cast<FramedPlacement*>(child))
                return *placement;
        return *new FramedPlacement(window);
    }

    void setFit(std::function<void(const QSize&)> fit) { fit_ = std::move(fit); }

    // Centring, once asked for, stays until the frame is known.
    void waitForFrame(Placement placement)
    {
        QWindow* handle = window_.windowHandle();
        if (!handle || !frameMargins(window_).isNull())
            return;
        if (!waiting_) {
            unframedPlaces_.clear();
            replacements_ = 0;
        }
        unframedPlaces_.push_back(window_.geometry());
        placement_ = waiting_ && placement == Placement::Kept ? placement_ : placement;
        waiting_ = true;
        watching_ = false;
        if (watched_ != handle) {
            handle->installEventFilter(this);
            watched_ = handle;
        }
        // A window manager may frame the window without an event that reaches it here (a frame
        // drawn around a window already exposed, geometry that did not change): look now and then.
        looks_ = 0;
        if (!look_.isActive())
            look_.start(kLookInterval, this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != watched_ || !(waiting_ || watching_))
            return false;
        switch (event->type()) {
        case QEvent::Hide:
            waiting_ = false;
            watching_ = false;
            break;
        case QEvent::Expose:
        case QEvent::Move:
        case QEvent::Resize:
            if (waiting_)
                placeIfFramed();
            else if (event->type() != QEvent::Expose)
                followMove();
            break;
        default:
            break;
        }
        return false;
    }

    void timerEvent(QTimerEvent* event) override
    {
        if (event->timerId() != look_.timerId())
            return;
        if (!waiting_ || ++looks_ > kLooks || !window_.isVisible())
            look_.stop();
        else
            placeIfFramed();
    }

private:
    static constexpr int kLookInterval = 100;  // ms
    static constexpr int kLooks = 100;
    static constexpr int kMostReplacements = 3;
    static constexpr int kSettleDelay = 250;  // ms

    void placeIfFramed()
    {
        if (frameMargins(window_).isNull())
            return;
        waiting_ = false;
        look_.stop();
        placeLater();
    }

    // After the window system's event is handled, not inside it.
    void placeLater()
    {
        watching_ = false;
        QTimer::singleShot(0, this, [this, placement = placement_] {
            const QScreen* screen = screenOf(window_);
            if (!screen || !window_.isVisible() || waiting_)
                return;
            if (fit_)
                fit_(screen->availableGeometry().size().shrunkBy(frameMargins(window_)));
            placeWithinScreen(window_, *screen, placement);
            placed_ = window_.geometry();
            placedMargins_ = frameMargins(window_);
            watching_ = true;
            // The window manager's late move may reach the window system folded into ours, with no
            // event of its own: look again where the window stands, by the same rule.
            for (const int delay : {kSettleDelay, 4 * kSettleDelay}) {
                QTimer::singleShot(delay, this, [this] {
                    if (watching_ && watched_ && window_.isVisible())
                        followMove();
                });
            }
        });
    }

    void followMove()
    {
        const QRect at = watched_->geometry();
        // Resized where it stands (a corner dragged, the program's own resize): the size is the user's
        // and the place stays. Where the frame was expected right, the unframed place is this one.
        if (at.topLeft() == placed_.topLeft()) {
            // Where it was put, at its size, but in another frame: the window manager settled on
            // the frame after the place was taken from the first it drew. Placed again in it.
            if (at.size() == placed_.size() && frameMargins(window_) != placedMargins_ &&
                replacements_ < kMostReplacements) {
                ++replacements_;
                placeLater();
                return;
            }
            placed_ = at;
            return;
        }
        // Moved back to where the program had it before the frame was known, at the size it had
        // then or since: the window manager applying late what it chose at framing. A corner dragged
        // there moves one edge only and changes the size with it.
        const bool unframedAgain = std::any_of(unframedPlaces_.begin(), unframedPlaces_.end(), [&](const QRect& was) {
            return was.topLeft() == at.topLeft() && (at.size() == was.size() || at.size() == placed_.size());
        });
        if (unframedAgain && replacements_ < kMostReplacements) {
            ++replacements_;
            placeLater();
        } else {
            watching_ = false;
        }
    }

    QWidget& window_;
    QPointer<QWindow> watched_;
    QBasicTimer look_;
    int looks_ = 0;
    bool waiting_ = false;   // shown, not yet framed
    bool watching_ = false;  // framed and placed, not moved since
    Placement placement_ = Placement::Kept;
    std::vector<QRect> unframedPlaces_;   // where the program put it in this showing before the frame was known
    QRect placed_;                        // where it put it framed
    QMargins placedMargins_;              // in the frame it had then
    int replacements_ = 0;                // placed again in this showing on the window manager's answer
    std::function<void(const QSize&)> fit_;  // run first when the frame is known
};

void place(QWidget& window, Placement placement)
{
    const QScreen* screen = screenOf(window);
    if (!screen)
        return;
    placeWithinScreen(window, *screen, placement);
    if (window.isVisible())
        FramedPlacement::of(window).waitForFrame(placement);
}

// Shown from hidden, a window is placed as `shown` asks; restored from minimized (the window
// system's own show), it stays where the user left it, only kept on the screen (back from the task
// bar, perhaps on a smaller one). True for a showing from hidden.
bool placeForShowing(QWidget& window, bool spontaneous, Placement shown)
{
    place(window, spontaneous ? Placement::Kept : shown);
    return !spontaneous;
}

}  // namespace

void centreOnScreen(QWidget& window) { place(window, Placement::CentredOnScreen); }

void allowNarrowerThanItems(QComboBox& list)
{
    // A minimum set on the list wins over the one its items ask for; its preferred width stays.
    list.setMinimumWidth(12 * list.fontMetrics().averageCharWidth());
}

void keepOnScreen(QWidget& window) { place(window, Placement::Kept); }

QMargins expectedFrameMargins(const QWidget& window)
{
    QMargins margins = frameMargins(window);
    if (!margins.isNull())
        return margins;
    for (const QWidget* other : QApplication::topLevelWidgets()) {
        if (other != &window && other->isVisible() && !other->isMinimized()) {
            margins = frameMargins(*other);
            if (!margins.isNull())
                return margins;
        }
    }
    return margins;
}

void moveFrameOnScreen(QWidget& window, const QPoint& frameTopLeft)
{
    const QMargins margins = expectedFrameMargins(window);
    setFrame(window, QRect(frameTopLeft, window.size().grownBy(margins)), margins);
    keepOnScreen(window);
}

bool placeOnShowing(QWidget& window, const QShowEvent& event)
{
    return placeForShowing(window, event.spontaneous(), Placement::CentredOnScreen);
}

void centreOverParent(QWidget& dialog) { place(dialog, Placement::CentredOverParent); }

void refitWhenFramed(QWidget& window, std::function<void(const QSize& room)> fit)
{
    FramedPlacement::of(window).setFit(std::move(fit));
}

void centreOverParentEachShowing(QWidget& dialog)
{
    class OnShow : public QObject {
    public:
        using QObject::QObject;

    protected:
        // Before the dialog's own show handling, which leaves a dialog placed here where it is.
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::Show && watched == parent())
                placeForShowing(*static_cast<QWidget*>(watched), event->spontaneous(), Placement::CentredOverParent);
            return false;
        }
    };
    dialog.installEventFilter(new OnShow(&dialog));
}

void showInFront(QWidget& window)
{
    window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.show();
    window.raise();
    window.activateWindow();
}

}  // namespace window_support
