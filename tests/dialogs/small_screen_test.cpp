// The batch extractor and the editing dialogs open within a screen smaller than their own sizes,
// and where a screen has room their lists and edits show their text; ctest runs these on screens
// of 640 x 480 to 1920 x 1080 (see CMakeLists.txt).
#include "dialogs_fixture.h"

#include "dialogs/insert_image_choices.h"
#include "dialogs/nist_batch_extractor_form.h"
#include "support/screen_area.h"
#include "support/shown_picture.h"

#include <QApplication>
#include <QLabel>
#include <QRadioButton>

namespace dialogs {
namespace {

using test_support::frameWithinScreen;

class SmallScreen : public DialogsTest {
public:
    void SetUp() override
    {
        if (!test_support::screenSmallerThanTheWindows())
            GTEST_SKIP() << "the screen holds the windows at their own sizes";
        DialogsTest::SetUp();
    }
    void TearDown() override
    {
        if (window)
            DialogsTest::TearDown();
    }
    // Each dialog the test opens is checked as it shows and then closed unchanged.
    void expectShownWithinScreen()
    {
        scripts.push_back([](QDialog& dialog) {
            QApplication::processEvents();
            EXPECT_TRUE(frameWithinScreen(dialog)) << dialog.windowTitle().toStdString();
        });
    }
};

TEST_F(SmallScreen, ExtractorAndEditingDialogsOpenWithinTheScreen)
{
    loadShared("type-4-slaps.an2");
    window->show();

    expectShownWithinScreen();
    editing->ShowInsertRecordDialog();

    expectShownWithinScreen();
    main_window::TextFieldEditRequest request;
    request.fieldList = QStringList{QStringLiteral("1"), QStringLiteral("2")};
    request.selectedFieldIndex = 1;
    window->editingState().CurrentRecordType = 2;
    editing->ShowInsertTextDialog(request);

    // The fingerprint header dialog, with its preview of the record's print.
    scripts.push_back([](QDialog& dialog) {
        QApplication::processEvents();
        EXPECT_TRUE(frameWithinScreen(dialog)) << dialog.windowTitle().toStdString();
        const QLabel* preview = dialog.findChild<QLabel*>(QStringLiteral("PreviewImage"));
        ASSERT_NE(preview, nullptr);
        EXPECT_TRUE(test_support::saveShot(dialog, QStringLiteral("header_dialog_640x480.png")));
        EXPECT_FALSE(preview->size().isEmpty());
        EXPECT_TRUE(dialog.rect().contains(QRect(preview->mapTo(&dialog, QPoint(0, 0)), preview->size())));
        for (const QWidget* field : dialog.findChildren<QWidget*>()) {
            if (field->isVisible()) {
                EXPECT_TRUE(dialog.rect().contains(QRect(field->mapTo(&dialog, QPoint(0, 0)), field->size())))
                    << field->objectName().toStdString();
            }
        }
    });
    window->page(4)->setCurrentField(3);
    window->StringGridClick(4);
    EXPECT_EQ(modalRuns, 3);

    NISTbatchExtractorForm extractor(window.get(), BatchExtractorServices{&messages, nullptr});
    extractor.show();
    QApplication::processEvents();
    EXPECT_TRUE(frameWithinScreen(extractor));
}

// Every type of the insert-image dialog with each compression item ("Grayscale uncompressed" among
// them), "Replace record" where the file has records of the type, and a picture previewed, chosen
// as the user chooses them in the open dialog and kept for its next opening: the dialog stays
// within the screen with its buttons.
TEST_F(SmallScreen, InsertImageDialogFitsWithEveryType)
{
    loadShared("type-4-slaps.an2");
    window->show();
    const auto chooseAll = [this](QDialog& dialog, int item, int compression) {
        choose(child<QComboBox>(dialog, "RecordTypeComboBox"), item);
        if (auto* open = child<QPushButton>(dialog, "OpenFileButton"); open->isVisible()) {
            files.answers.push_back(window_support::FileChoice{shared("wsq", "fp-1.wsq"), 1});
            open->click();
        }
        if (auto* list = child<QComboBox>(dialog, "CompressionComboBox"); list->isVisible())
            choose(list, compression);
        if (auto* replace = child<QRadioButton>(dialog, "ReplaceRecordRadioButton"); replace->isVisible())
            replace->click();
        if (auto* preview = child<QPushButton>(dialog, "PreviewButton"); preview->isVisible())
            preview->click();
        takeMessages();
    };
    const auto expectWithinScreen = [](QDialog& dialog) {
        QApplication::processEvents();
        EXPECT_TRUE(frameWithinScreen(dialog));
        for (const char* name : {"PreviewButton", "InsertRecordButton", "CloseButton", "CompressionComboBox",
                                 "SelectRecordForReplacingListBox", "RecordImage", "HeightEdit"}) {
            if (const auto* widget = child<QWidget>(dialog, name); widget->isVisible()) {
                EXPECT_TRUE(test_support::shownOnScreen(*widget)) << name;
            }
        }
    };
    scripts.push_back([&](QDialog& dialog) {
        for (int item = 0; item < kRecordTypeItemCount; ++item) {
            for (const int compression : {0, 1}) {
                chooseAll(dialog, item, compression);
                SCOPED_TRACE(child<QComboBox>(dialog, "RecordTypeComboBox")->currentText().toStdString() +
                             ", compression item " + std::to_string(compression));
                expectWithinScreen(dialog);
            }
        }
        // Type 4, whose records the file holds: every control at once, kept for the next opening.
        chooseAll(dialog, 2, 1);
        for (const char* name : {"SelectRecordForReplacingListBox", "RecordImage", "HeightEdit"})
            EXPECT_TRUE(child<QWidget>(dialog, name)->isVisible()) << name;
        QApplication::processEvents();
        EXPECT_TRUE(test_support::saveShot(dialog, QStringLiteral("insert_dialog_640x480.png")));
    });
    editing->ShowInsertRecordDialog();

    scripts.push_back([&](QDialog& dialog) {
        EXPECT_EQ(child<QComboBox>(dialog, "RecordTypeComboBox")->currentIndex(), 2);
        EXPECT_TRUE(child<QWidget>(dialog, "CompressionComboBox")->isVisible());
        expectWithinScreen(dialog);
        chooseAll(dialog, 2, 1);
        expectWithinScreen(dialog);
    });
    editing->ShowInsertRecordDialog();
    EXPECT_EQ(modalRuns, 2);
}

// On a screen of any size, the lists of the fingerprint header and insert-image dialogs are as wide
// as their items, and the file name edits wide enough for a name, unless the dialog already takes
// the screen's whole free width.
class EveryScreen : public DialogsTest {
public:
    // The width a list of these items takes to show each whole (not what the list reckons it).
    static int itemsWidth(const QComboBox& list)
    {
        QComboBox sample;
        sample.setFont(list.font());
        sample.setSizeAdjustPolicy(QComboBox::AdjustToContents);
        for (int index = 0; index < list.count(); ++index)
            sample.addItem(list.itemText(index));
        return sample.sizeHint().width();
    }
    static void expectTextsShown(QDialog& dialog)
    {
        ASSERT_TRUE(frameWithinScreen(dialog));
        QApplication::processEvents();
        const bool screenFilled = test_support::shownFrame(dialog).width() >= test_support::availableArea().width();
        // The header dialog's preview shrinks first, so that its finger lists keep their codes on a
        // 640 x 480 screen.
        const auto keptWhole = [&](const QComboBox& list) {
            return !screenFilled || list.objectName().startsWith(QLatin1String("FGP"));
        };
        for (const QComboBox* list : dialog.findChildren<QComboBox*>()) {
            if (list->isVisible()) {
                EXPECT_TRUE(!keptWhole(*list) || list->width() >= itemsWidth(*list))
                    << list->objectName().toStdString() << " " << list->width() << " of " << itemsWidth(*list);
            }
        }
        const auto* name = child<QLineEdit>(dialog, "FileNameEdit");
        const int characters = name->width() / name->fontMetrics().averageCharWidth();
        EXPECT_GE(characters, screenFilled ? 10 : 30);
        const QSize screen = test_support::availableArea().size();
        EXPECT_TRUE(test_support::saveShot(
            dialog, QStringLiteral("%1_%2x%3.png").arg(dialog.objectName()).arg(screen.width()).arg(screen.height())));
    }
};

TEST_F(EveryScreen, ListsAndEditsShowTheirText)
{
    struct Case {
        const char* file;
        int recordType;
    };
    for (const Case& c : {Case{"type-4-slaps.an2", 4}, Case{"type-5.an2", 5}}) {
        SCOPED_TRACE(c.file);
        loadShared(c.file);
        window->show();
        scripts.push_back([](QDialog& dialog) { expectTextsShown(dialog); });
        window->page(c.recordType)->setCurrentField(3);
        window->StringGridClick(c.recordType);
    }
    // The binary types' Group 4 item is the longest of the compression list, chosen after a grey
    // type has shown it with shorter items.
    scripts.push_back([](QDialog& dialog) {
        choose(child<QComboBox>(dialog, "RecordTypeComboBox"), 2);
        QApplication::processEvents();
        choose(child<QComboBox>(dialog, "RecordTypeComboBox"), 3);
        expectTextsShown(dialog);
    });
    editing->ShowInsertRecordDialog();
    EXPECT_EQ(modalRuns, 3);
}

}  // namespace
}  // namespace dialogs
