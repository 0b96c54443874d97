#pragma once
// What the viewer asks before a save writes its files. Plain functions: each gives the box to show
// (its parent left for the caller), or nothing where there is nothing to ask; Yes goes on.

#include "window_support/user_prompts.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace image_viewer {

// Whether the file's name, without its folder, begins with a dot (".bin", "..bin", ".sig.bin"):
// such a file is hidden, as is a Type-8 file's side file of that name (".txt", "..txt").
bool nameHidesFile(const QString& fileName);

// Asks before writing files whose names hide them; No is the default answer.
std::optional<window_support::MessageRequest> hiddenNameQuestion(const QStringList& files);

// Asks before replacing the files that exist.
std::optional<window_support::MessageRequest> replaceQuestion(const QStringList& files);

}  // namespace image_viewer
