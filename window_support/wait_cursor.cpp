#include "window_support/wait_cursor.h"

#include <QApplication>
#include <QCursor>

namespace window_support {

WaitCursor::WaitCursor() { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }

WaitCursor::~WaitCursor() { QApplication::restoreOverrideCursor(); }

}  // namespace window_support
