/*
 * Implements the scope guards: WaitCursor pushes the wait cursor onto Qt's override stack and pops
 * it when destroyed, while BusyGuard calls its function with false on construction and true on
 * destruction.
 */
#include "window_support/wait_cursor.h"

#include <QApplication>
#include <QCursor>
#include <QWidget>

namespace window_support {

WaitCursor::WaitCursor() { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }

WaitCursor::~WaitCursor() { QApplication::restoreOverrideCursor(); }

BusyGuard::BusyGuard(std::function<void(bool enabled)> setControlsEnabled)
    : setControlsEnabled_(std::move(setControlsEnabled))
{
    if (setControlsEnabled_)
        setControlsEnabled_(false);
}

// The controls are copied into a vector because the initializer_list's storage ends with the
// constructor call, long before the destructor re-enables them.
BusyGuard::BusyGuard(std::initializer_list<QWidget*> controls)
    : BusyGuard([list = std::vector<QWidget*>(controls)](bool enabled) {
          for (QWidget* control : list)
              control->setEnabled(enabled);
      })
{
}

BusyGuard::~BusyGuard()
{
    // An empty function is skipped here, as in the constructor.
    if (setControlsEnabled_)
        setControlsEnabled_(true);
}

}  // namespace window_support
