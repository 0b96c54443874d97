#!/bin/sh
# Pictures of the windows in use, for a person to look at. The window tests that check what a
# window shows also save it when QUORSTEL_SHOT_DIR names a folder; this runs them on a virtual X
# display, so that the pictures are of real windows (ctest runs them offscreen).
#   scripts/screenshots.sh [build folder] [picture folder]
set -eu
build=${1:-build}
shots=${2:-shots}
mkdir -p "$shots"
shots=$(cd "$shots" && pwd)
testdata=${QUORSTEL_TESTDATA:-$(sed -n 's/^QUORSTEL_TESTDATA_DIR:[A-Z]*=//p' "$build/CMakeCache.txt")}

run() {
    QUORSTEL_SHOT_DIR="$shots" QUORSTEL_TESTDATA="$testdata" QT_QPA_PLATFORM=xcb \
        xvfb-run -a -s "-screen 0 1280x1024x24" "$build/tests/$1" --gtest_filter="$2"
}

run image_viewer/image_viewer_tests 'FileDialogFilters.*'
run dialogs/dialogs_tests 'DialogsInUseTest.*:HeaderDialogTest.PreviewShowsTheSelectedRecordsPrint'
run main_window/main_window_tests 'FingerprintPagesTest.HandsViewsShowEachPrintInItsSlot'
ls "$shots"
