// The batch extractor restored from minimized keeps what the user typed and where it stands; only a
// showing from hidden reads its settings and centres it. CTest runs these again on X displays from
// 640 x 480 to 1920 x 1080 where a window manager frames the windows (see CMakeLists.txt).
#include "batch_fixture.h"

#include "record_library/model/ini_file.h"
#include "support/screen_area.h"
#include "window_support/window_shell.h"

#include <QFile>
#include <QTest>

#include <functional>
#include <string>

namespace dialogs::testing {
namespace {

using test_support::availableArea;
using test_support::described;
using test_support::shownFrame;

class RestoredWindow : public BatchExtractorTest {
protected:
    void writeSettings(const char* input, const char* output, const char* extensions)
    {
        QFile ini(iniPath());
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(QByteArray("[Directories]\ninput_directory=") + input + "\noutput_directory=" + output +
                  "\nnist_file_extensions_string=" + extensions + "\n");
    }
    // The three edits, extensions first.
    std::vector<QString> edits() const
    {
        return {control<QLineEdit>("nist_file_extensionEdit")->text(), control<QLineEdit>("InputDirectoryEdit")->text(),
                control<QLineEdit>("OutputDirectoryEdit")->text()};
    }
};

TEST_F(RestoredWindow, ExtractorKeepsWhatWasTypedAndWhereItStands)
{
    ASSERT_NO_FATAL_FAILURE(writeSettings("/saved/in", "/saved/out", "an2"));
    form->show();
    ASSERT_TRUE(test_support::waitUntilFramed(*form));
    ASSERT_TRUE(test_support::waitUntilCentredOnScreen(*form)) << described(shownFrame(*form));
    ASSERT_EQ(edits(), (std::vector<QString>{"an2", "/saved/in", "/saved/out"}));

    // The user types other folders and extensions and puts the window near the top left corner.
    control<QLineEdit>("nist_file_extensionEdit")->setText(QStringLiteral("nist;eft"));
    control<QLineEdit>("InputDirectoryEdit")->setText(QStringLiteral("/typed/in"));
    control<QLineEdit>("OutputDirectoryEdit")->setText(QStringLiteral("/typed/out"));
    const std::vector<QString> typed{"nist;eft", "/typed/in", "/typed/out"};
    const QRect target = test_support::nearTopLeft(form->size().grownBy(form->windowHandle()->frameMargins()));
    ASSERT_TRUE(test_support::frameMovedTo(*form, target)) << described(shownFrame(*form));

    const struct {
        const char* way;
        std::function<void()> restore;
    } ways[] = {
        {"Tools > NIST file batch extractor", [&] { window_support::showInFront(*form); }},  // as the main window does
        {"its icon", [&] { form->showNormal(); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.way);
        ASSERT_TRUE(test_support::minimizedAndRestored(*form, way.restore));
        EXPECT_EQ(edits(), typed);
        EXPECT_EQ(form->BatchFileExtensions(), QStringLiteral("nist;eft"));
        EXPECT_TRUE(test_support::waitForFrameAt(*form, target))
            << described(shownFrame(*form)) << " where it was left at " << described(target);
    }

    // What was typed is saved at closing; the next showing reads the settings and centres the window.
    control<QPushButton>("CloseButton")->click();
    const record_library::IniFile written(iniPath());
    EXPECT_EQ(written.readString("Directories", "input_directory", "?"), QStringLiteral("/typed/in"));
    EXPECT_EQ(written.readString("Directories", "output_directory", "?"), QStringLiteral("/typed/out"));
    EXPECT_EQ(written.readString("Directories", "nist_file_extensions_string", "?"), QStringLiteral("nist;eft"));
    ASSERT_NO_FATAL_FAILURE(writeSettings("/next/in", "/next/out", "eft"));
    window_support::showInFront(*form);
    EXPECT_EQ(edits(), (std::vector<QString>{"eft", "/next/in", "/next/out"}));
    EXPECT_TRUE(test_support::waitUntilCentredOnScreen(*form)) << described(shownFrame(*form));
}

}  // namespace
}  // namespace dialogs::testing
