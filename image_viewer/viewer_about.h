#pragma once
// The texts of the image viewer's About page: the fixed memo written at window creation and the
// build and system lines written each time the page is shown.

#include <QString>
#include <QStringList>

namespace image_viewer {

// "Glimmerset v. " + the program's version.
QString glimmersetAboutCaption();

// The memo of the About page: what the program does, the formats it reads, and the WSQ notes.
QStringList aboutMemoLines();

// The build and system lines: the WSQ implementation number, the build, the settings file (with
// " (not writable)" when its folder could not be made), the available memory and the system.
QStringList systemInfoLines(const QString& settingsLocationText);

}  // namespace image_viewer
