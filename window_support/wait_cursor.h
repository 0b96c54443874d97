#pragma once
// Guards for a long operation of a window, each undone on every way out of the scope (a return, an
// exception).

#include <functional>
#include <initializer_list>
#include <vector>

class QWidget;

namespace window_support {

// Shows the hour-glass for the life of the object. Qt's override cursor is a stack, so each guard
// pushes once and pops once.
class WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// Disables a window's controls for the life of the object and enables them again at its end. The
// window says which controls count by the function it passes (its pages and menus, say), called
// with false now and with true at the end.
class BusyGuard {
public:
    explicit BusyGuard(std::function<void(bool enabled)> setControlsEnabled);
    // The same for a few controls named one by one (a dialog's buttons, say).
    BusyGuard(std::initializer_list<QWidget*> controls);
    ~BusyGuard();
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;

private:
    std::function<void(bool enabled)> setControlsEnabled_;
};

}  // namespace window_support
