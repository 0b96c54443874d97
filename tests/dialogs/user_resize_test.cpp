// The insert dialog resized while shown stays where it stands. CTest runs this again on X displays
// from 640 x 480 to 1920 x 1080 where a window manager frames the windows (see CMakeLists.txt).
#include "dialogs_fixture.h"

#include "support/screen_area.h"

namespace dialogs {
namespace {

using test_support::described;
using test_support::shownFrame;

class UserResize : public DialogsTest {};

TEST_F(UserResize, InsertDialogStaysWhereItWasResized)
{
    window->show();
    ASSERT_TRUE(test_support::waitUntilFramed(*window));
    bool checked = false;
    scripts.push_back([&](QDialog& dialog) {
        // Shown, not yet framed.
        const QRect unframed = dialog.geometry();
        ASSERT_TRUE(test_support::waitUntilFramed(dialog));
        ASSERT_TRUE(test_support::waitUntilCentredOnScreen(dialog)) << described(shownFrame(dialog));
        EXPECT_TRUE(test_support::staysWhereResized(dialog, unframed));
        checked = true;
    });
    editing->ShowInsertRecordDialog();
    EXPECT_TRUE(checked);
}

}  // namespace
}  // namespace dialogs
