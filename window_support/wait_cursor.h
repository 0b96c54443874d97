#pragma once
// Shows the hour-glass for the life of the object. Qt's override cursor is a stack, so each guard
// pushes once and pops once, on every way out of the scope.

namespace window_support {

class WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace window_support
