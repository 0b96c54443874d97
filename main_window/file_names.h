#pragma once
// Naming rules of the File menu, as plain functions.

#include <QString>
#include <QStringList>

namespace main_window {

// Filters of the open dialog, the Save As dialog and the close prompt's save dialog, in the order
// whose 1-based index the rules below take.
QStringList openFileFilters();
QStringList saveAsFileFilters();
QStringList closePromptFileFilters();

// The name a save dialog's choice is written under: a name ending in ".nist", ".eft" or ".an2" (any
// case) as it was typed; else filter 1 gives the extension ".nist", filter 2 ".an2" (replacing the
// chosen name's extension, or appended when it has none), any other filter the chosen name unchanged.
QString nameSavedUnder(const QString& chosenName, int filterIndex);

// The name with its extension replaced by `extension` (".bmp"), or with it appended when it has none.
QString withExtension(const QString& fileName, const QString& extension);
// The name without its folder.
QString fileNameWithoutFolder(const QString& fileName);

// The name given on the command line as an absolute name of the same file: a relative name after
// the working folder (as $PWD names it while that is still the working folder), with "." parts
// and repeated slashes taken out. Links are not resolved, so
// the user's own name for the file stays; "dir/.." goes only where "dir" is a folder and no link
// (through a link ".." leads elsewhere), and from a part that is no folder on the rest stays as
// given. Without a working folder the name is returned as it is.
QString absoluteFileName(const QString& fileName);

}  // namespace main_window
