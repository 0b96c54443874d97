// The converter's boxes as the program shows them over the viewer: within the screen with their
// frame, as wide as the screen at the most, and centred over the viewer also where a long name has
// widened them. CTest runs these again on X displays from 640 x 480 to 1920 x 1080 where a window
// manager frames the windows (see CMakeLists.txt).
#include "tests/window_support/window_fakes.h"

#include "image_viewer/glimmerset_main_form.h"
#include "image_viewer/viewer_tools.h"

#include "support/screen_area.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

using test_support::availableArea;
using test_support::described;
using test_support::shownFrame;

TEST(ConverterBoxes, WithinTheScreenAndCentredOverTheViewer)
{
    test_support::ScopedConfigHome config;
    window_fakes::ScriptedFiles files;
    window_fakes::ScriptedFolders folders;
    image_viewer::GlimmersetMainForm viewer(image_viewer::ViewerServices{nullptr, &files});  // the real boxes
    image_viewer::ViewerToolsServices services;
    services.folders = &folders;
    image_viewer::BatchConverterPage& page = (new image_viewer::ViewerTools(viewer, services))->converter();
    viewer.show();
    ASSERT_TRUE(test_support::waitUntilFramed(viewer));
    ASSERT_TRUE(test_support::waitUntilCentredOnScreen(viewer)) << described(shownFrame(viewer));
    viewer.menuItem("MenuFileFormatConverter")->trigger();

    QString folders12 = QStringLiteral("/srv/evidence");
    for (int folder = 0; folder < 12; ++folder)
        folders12 += QStringLiteral("/case-folder-%1-of-twelve").arg(folder);
    const struct {
        const char* what;
        QString input;
        bool widest;  // a word wider than any screen here: the box takes the whole width
    } cases[] = {
        {"no input folder", QString(), false},
        {"a missing input folder of twelve levels", folders12, false},
        {"a missing input folder whose name fills a line", QStringLiteral("/tmp/") + QString(300, u'W'), true},
    };
    // Where the viewer opened, and made smaller near the top left corner where the screen has room.
    const QSize least = viewer.minimumSizeHint().grownBy(viewer.windowHandle()->frameMargins());
    const QRect smaller =
        test_support::nearTopLeft((availableArea().size() * 2 / 3).expandedTo(least).boundedTo(availableArea().size()));
    for (const QRect& viewerFrame : {shownFrame(viewer), smaller}) {
        ASSERT_TRUE(test_support::frameMovedTo(viewer, viewerFrame)) << described(shownFrame(viewer));
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", viewer " + described(viewerFrame));
            page.InputDirectoryNameEdit->setText(c.input);
            bool checked = false;
            QTimer::singleShot(0, [&] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                ASSERT_NE(box, nullptr);
                ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
                ASSERT_TRUE(test_support::waitUntilFramed(*box));
                // Placed again once framed, by the window system in its own time.
                const bool centred = QTest::qWaitFor([&] {
                    const QRect frame = shownFrame(*box);
                    return frame == test_support::centredFrame(frame.size(), shownFrame(viewer)) &&
                           box->size() == box->minimumSize();
                }, 5000);
                const QRect frame = shownFrame(*box);
                EXPECT_TRUE(centred) << "box " << described(frame) << " over " << described(shownFrame(viewer));
                EXPECT_TRUE(availableArea().contains(frame)) << described(frame);
                if (c.widest) {
                    EXPECT_EQ(frame.width(), availableArea().width());
                }
                checked = true;
                box->accept();
            });
            page.StartBatchConversionButton->click();
            EXPECT_TRUE(checked);
        }
    }
}

}  // namespace
