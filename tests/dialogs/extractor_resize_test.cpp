// The batch extractor resized while shown stays where it stands. CTest runs this again on X
// displays from 640 x 480 to 1920 x 1080 where a window manager frames the windows (see
// CMakeLists.txt).
#include "batch_fixture.h"

#include "support/screen_area.h"

namespace dialogs::testing {
namespace {

using test_support::described;
using test_support::shownFrame;

class ExtractorResize : public BatchExtractorTest {};

TEST_F(ExtractorResize, ExtractorStaysWhereItWasResized)
{
    // The main window shows first: the extractor is then placed with the frame it will get.
    mainWindow->show();
    ASSERT_TRUE(test_support::waitUntilFramed(*mainWindow));
    form->show();
    const QRect unframed = form->geometry();
    ASSERT_TRUE(test_support::waitUntilFramed(*form));
    ASSERT_TRUE(test_support::waitUntilCentredOnScreen(*form)) << described(shownFrame(*form));
    EXPECT_TRUE(test_support::staysWhereResized(*form, unframed));
}

}  // namespace
}  // namespace dialogs::testing
