#pragma once
// The four viewer cursors and two arrow bitmaps the library registers as named resources
// (":/HAND_GRABBER", ":/HAND_GRABBER_FIST", ":/ZOOM_IN", ":/ZOOM_OUT",
// ":/MORE_SETTINGS_ARROW_DOWN", ":/MORE_SETTINGS_ARROW_UP"); the windows load them by name.
// The files are made by resources/make_pictures.py.

namespace record_library {

// Registers the pictures once; later calls do nothing.
void registerLibraryPictures();

}  // namespace record_library
