/*
 * Runs a piece of work on a std::thread while a local QEventLoop keeps the window's thread serving
 * events. Everything the work wants done on the window's thread is queued: posted steps and
 * library error messages go into one vector under a mutex. Once the loop ends and the thread is
 * joined, they run in the order they came, and then any exception the work threw is rethrown. The
 * input filter, the progress dialog and its delay timer exist only inside the block around the
 * loop.
 */
#include "main_window/off_window_thread.h"

#include "record_library/model/library_state.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QMetaObject>
#include <QProgressDialog>
#include <QTimer>
#include <QWidget>

#include <exception>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace main_window {

namespace {

// Drops the user's input to every window, the progress dialog's too (it has nothing to press); a
// window asked to close stays.
class InputDropper : public QObject {
public:
    // A filter on the application object sees the events of every object in the program, so input
    // to all windows is dropped while the dropper exists.
    InputDropper() { qApp->installEventFilter(this); }
    ~InputDropper() override { qApp->removeEventFilter(this); }
    InputDropper(const InputDropper&) = delete;
    InputDropper& operator=(const InputDropper&) = delete;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::Wheel:
        case QEvent::Close:
            event->ignore();
            return true;
        default:
            return false;
        }
    }
};

}  // namespace

void runOffWindowThread(QWidget* parent, const QString& label, const std::function<void(const PostToWindow&)>& work)
{
    std::mutex mutex;
    std::vector<std::function<void()>> steps;
    const PostToWindow post = [&](std::function<void()> step) {
        const std::lock_guard lock(mutex);
        steps.push_back(std::move(step));
    };
    std::exception_ptr failure;
    {
        // Each library message becomes a posted step, so it reaches showLibraryError on the
        // window's thread in order with the work's own steps; the sink is gone before any step
        // runs.
        const record_library::ScopedLibraryErrorSink messages(
            [&post](const QString& text) { post([text] { record_library::showLibraryError(text); }); });
        QProgressDialog progress(label, QString(), 0, 0, parent);
        progress.setWindowModality(Qt::ApplicationModal);
        progress.setAutoReset(false);
        progress.setAutoClose(false);
        progress.hide();
        const InputDropper dropper;
        QTimer showing;
        showing.setSingleShot(true);
        QObject::connect(&showing, &QTimer::timeout, &progress, &QWidget::show);
        showing.start(kProgressDelay);
        QEventLoop loop;
        std::thread worker([&] {
            try {
                work(post);
            } catch (...) {
                failure = std::current_exception();
            }
            // Queued, so quit runs on the loop's thread. If the worker finishes before loop.exec
            // starts, the call waits in the event queue and still ends the loop.
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        });
        loop.exec();
        worker.join();
    }
    // Read without the lock: the worker has been joined, so nothing can append any more.
    for (const std::function<void()>& step : steps)
        step();
    if (failure)
        std::rethrow_exception(failure);
}

}  // namespace main_window
