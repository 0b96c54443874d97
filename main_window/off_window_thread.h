#pragma once
// Library work that can take seconds, run on a thread of its own while the window's event loop goes
// on: the windows repaint, a progress dialog comes up once the work has taken a second, and no
// input reaches the program's windows meanwhile (their controls are disabled by the caller as
// before; a click is not kept for later). The work touches no widget: what it reports through
// showLibraryError, and what it posts for the window, happen on the window's thread once it is
// done, in the order they came, so what the user sees is the same whichever thread did the work.

#include <QString>

#include <chrono>
#include <functional>

class QWidget;

namespace main_window {

inline constexpr std::chrono::milliseconds kProgressDelay{1000};

// Hands a step to the window's thread, run after the work in order with its messages.
using PostToWindow = std::function<void(std::function<void()> step)>;

// Runs work(post) and returns when it and the steps it posted are done. An exception of the work
// is thrown again here, after them.
void runOffWindowThread(QWidget* parent, const QString& label, const std::function<void(const PostToWindow&)>& work);

}  // namespace main_window
