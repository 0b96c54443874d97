/*
 * Scoped wait cursor: construction sets an application-wide busy cursor, and destruction restores
 * the previous one.
 */
#include "main_window/wait_cursor.h"

#include <QApplication>
#include <QCursor>

namespace main_window {

WaitCursor::WaitCursor() { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }

WaitCursor::~WaitCursor() { QApplication::restoreOverrideCursor(); }

}  // namespace main_window
