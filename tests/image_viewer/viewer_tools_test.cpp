// The tools pages inside the viewer window: the converter page's run control, the Type-8 page,
// the settings kept in "Glimmerset.ini", the About page and the developer page.

#include "tests/image_viewer/viewer_fixture.h"

#include "image_viewer/image_formats.h"
#include "image_viewer/viewer_tools.h"
#include "record_library/images/record_image_decoding.h"
#include "record_library/model/record_library.h"
#include "image_viewer/viewer_settings.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTabWidget>
#include <QToolButton>

namespace {

using image_viewer::GlimmersetMainForm;

class ToolsTest : public ViewerTest {
public:
    void SetUp() override
    {
        ViewerTest::SetUp();
        makeTools();
    }
    void makeTools()
    {
        tools = new image_viewer::ViewerTools(*viewer);
    }
    // A fresh window over the same settings folder, as at the next start.
    void restart()
    {
        viewer = std::make_unique<GlimmersetMainForm>(image_viewer::ViewerServices{&messages, &files});
        makeTools();
    }
    bool tabVisible(GlimmersetMainForm::Page page) const
    {
        QTabWidget* pages = viewer->GlimmersetPageControl();
        return pages->isTabVisible(pages->indexOf(viewer->page(page)));
    }
    QString iniPath() const { return tools->settingsLocation().iniPath; }
    QByteArray iniText() const
    {
        QFile file(iniPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    image_viewer::ViewerTools* tools = nullptr;  // owned by the window
};

// --- settings

TEST_F(ToolsTest, NoSettingsFileGivesTheDefaultsAndClosingWritesNothing)
{
    EXPECT_FALSE(viewer->zoomToolbarVisible());
    EXPECT_FALSE(tabVisible(GlimmersetMainForm::Page::Menu));
    viewer->close();
    EXPECT_FALSE(QFileInfo::exists(iniPath()));
}

TEST_F(ToolsTest, SettingsAreReadAtCreationAndOnlyChangesAreWritten)
{
    viewer->setZoomToolbarVisible(true);
    viewer->close();
    EXPECT_EQ(iniText(), QByteArray("[Show]\nshow_zoom_toolbar=1\n"));
    restart();
    EXPECT_TRUE(viewer->zoomToolbarVisible());
    viewer->close();
    EXPECT_EQ(iniText(), QByteArray("[Show]\nshow_zoom_toolbar=1\n"));
}

TEST_F(ToolsTest, DeveloperPageOnlyWithTheDebugKey)
{
    EXPECT_FALSE(tabVisible(GlimmersetMainForm::Page::Menu));
    QFile file(iniPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[Converter]\ndebug_Glimmerset=1\n");
    file.close();
    restart();
    EXPECT_TRUE(tabVisible(GlimmersetMainForm::Page::Menu));
    viewer->close();
    EXPECT_EQ(iniText(), QByteArray("[Converter]\ndebug_Glimmerset=1\n"));
}

TEST_F(ToolsTest, CheckForUpdatesGoesThroughTheSharedRoutine)
{
    viewer->menuItem("MenuCheckForUpdates")->trigger();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, QStringLiteral("Error: unable to get latest version information from server."));
}

}  // namespace

