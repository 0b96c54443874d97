// Text from outside (an update server's version, a field value, a WSQ comment, a file name) shows
// as it reads wherever a window shows it: boxes, labels, status lines and tool tips take no markup,
// and a tag cannot make any of them absurdly large. The boxes are the ones QtMessageBoxes builds
// for the requests the windows make; the tool tips are the ones Qt shows for a hover.

#include "tests/image_viewer/viewer_fixture.h"
#include "tests/record_library/images/transaction_builder.h"

#include "codec/image_file.h"
#include "image_viewer/batch_converter_page.h"
#include "image_viewer/image_formats.h"
#include "image_viewer/type8_converter_page.h"
#include "image_viewer/viewer_tools.h"
#include "main_window/main_nist_form.h"
#include "main_window/record_page.h"
#include "record_library/model/record_library.h"
#include "support/shown_text.h"
#include "window_support/plain_text.h"
#include "window_support/update_check.h"
#include "window_support/user_prompts.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QScreen>
#include <QHelpEvent>
#include <QTableView>
#include <QTextDocument>
#include <QToolTip>
#include <QWindow>

#include <algorithm>
#include <filesystem>

namespace {

struct OutsideText {
    const char* what;
    QString text;
};
const OutsideText kOutsideTexts[] = {
    {"bold", QStringLiteral("<b>x</b>")},
    {"picture", QStringLiteral("<img height=99999>")},
};

// Larger than any of these boxes and lines needs to be, far smaller than a tag could make them.
constexpr int kSaneWidth = 1100;
constexpr int kSaneHeight = 300;

// What a label or tool tip of this text and format draws, as text.
QString drawnText(const QString& text, Qt::TextFormat format)
{
    if (format == Qt::PlainText || (format == Qt::AutoText && !Qt::mightBeRichText(text)))
        return text;
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
}

void expectSaneSize(const QSize& size, const std::string& where)
{
    EXPECT_LE(size.width(), kSaneWidth) << where;
    EXPECT_LE(size.height(), kSaneHeight) << where;
}

// The box QtMessageBoxes shows for the request, laid out at its size.
void expectBoxShowsLiterally(const window_support::MessageRequest& request, const QString& literal,
                             const std::string& where)
{
    const std::unique_ptr<QMessageBox> box = window_support::makeMessageBox(request);
    auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    ASSERT_NE(label, nullptr) << where;
    EXPECT_TRUE(drawnText(label->text(), label->textFormat()).contains(literal)) << where;
    box->show();
    expectSaneSize(box->size(), where);
    box->hide();
}

void expectLabelShowsLiterally(const QLabel& label, const QString& literal, const std::string& where)
{
    EXPECT_TRUE(drawnText(label.text(), label.textFormat()).contains(literal)) << where;
    expectSaneSize(label.sizeHint(), where);
}

// Hovers over `point` of `widget` and checks the tool tip Qt shows.
void expectToolTipShowsLiterally(QWidget& widget, const QPoint& point, const QString& literal, const std::string& where)
{
    QHelpEvent hover(QEvent::ToolTip, point, widget.mapToGlobal(point));
    QApplication::sendEvent(&widget, &hover);
    QLabel* tip = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->objectName() == QStringLiteral("qtooltip_label") && top->isVisible())
            tip = qobject_cast<QLabel*>(top);
    ASSERT_NE(tip, nullptr) << where << ": no tool tip";
    EXPECT_TRUE(drawnText(tip->text(), tip->textFormat()).contains(literal)) << where;
    expectSaneSize(tip->size(), where);
    QToolTip::hideText();
}

TEST(OutsideText, PublishedVersionInTheUpdateBox)
{
    for (const OutsideText& outside : kOutsideTexts) {
        window_support::MessageRequest request;  // as the check makes it for a newer version
        request.placement = window_support::MessageRequest::Placement::Centred;
        request.icon = QMessageBox::Information;
        request.buttons = QMessageBox::Ok | QMessageBox::Cancel;
        request.text = window_support::newerVersionText(QStringLiteral("6.") + outside.text);
        expectBoxShowsLiterally(request, QStringLiteral("Newer version 6.") + outside.text, outside.what);
    }
}

TEST(OutsideText, FieldValueInTheGridAndItsToolTip)
{
    using namespace record_library::testing_support;
    test_support::ScopedConfigHome config;
    test_support::TempDir temp;
    for (const OutsideText& outside : kOutsideTexts) {
        record_library::resetRecordLibrary();
        const std::string path = (temp.path() / "tagged.nist").string();
        test_support::write_file(path, transaction({taggedRecord(2, "1", {{3, outside.text.toStdString()}}, nullptr)}));
        window_fakes::ScriptedMessages messages;
        window_fakes::ScriptedFiles files;
        window_fakes::RecordingLinks links;
        main_window::MainNISTForm window({}, main_window::MainWindowServices{&messages, &files, &links});
        window.show();
        ASSERT_TRUE(window.FileOpen1Accept(QString::fromStdString(path))) << outside.what;
        QTableView* grid = window.page(2)->fieldGrid();
        const QModelIndex cell = grid->model()->index(main_window::viewRowOfField(3), 1);
        EXPECT_EQ(cell.data().toString(), outside.text) << outside.what;  // item views draw it plain
        grid->scrollTo(cell);
        expectToolTipShowsLiterally(*grid->viewport(), grid->visualRect(cell).center(), outside.text, outside.what);
    }
}

// A Type-2 record whose length field holds `value`: the error box quotes it.
std::vector<std::uint8_t> lengthFieldHolding(const std::string& value)
{
    using namespace record_library::testing_support;
    ByteVector record;
    append(record, "2.001:" + value + "\x1d" "2.002:1\x1c");
    return transaction({BuiltRecord{2, "1", record}});
}

// Opens the bytes in a main window; the boxes it asked for, without their parent.
std::vector<window_support::MessageRequest> boxesOnOpening(const std::vector<std::uint8_t>& bytes)
{
    test_support::ScopedConfigHome config;
    test_support::TempDir temp;
    record_library::resetRecordLibrary();
    const std::string path = (temp.path() / "bad.nist").string();
    test_support::write_file(path, bytes);
    window_fakes::ScriptedMessages messages;
    window_fakes::ScriptedFiles files;
    window_fakes::RecordingLinks links;
    main_window::MainNISTForm window({}, main_window::MainWindowServices{&messages, &files, &links});
    window.FileOpen1Accept(QString::fromStdString(path));
    for (auto& request : messages.shown)
        request.parent = nullptr;  // the window goes
    return messages.shown;
}

TEST(OutsideText, FieldValueInTheLibraryErrorBox)
{
    for (const OutsideText& outside : kOutsideTexts) {
        const auto shown = boxesOnOpening(lengthFieldHolding(outside.text.toStdString()));
        ASSERT_FALSE(shown.empty()) << outside.what;
        const QString quoted = QStringLiteral("(LEN) = \"") + outside.text + QLatin1Char('"');
        ASSERT_TRUE(shown[0].text.contains(quoted)) << shown[0].text.toStdString();
        expectBoxShowsLiterally(shown[0], quoted, outside.what);
    }
}

// A text of thousands of lines is shown whole (it scrolls), one of millions of characters is cut
// short, so that the box is laid out at once; either box stays on the screen with its buttons.
TEST(OutsideText, BoxOfAVeryLongTextStaysOnTheScreen)
{
    struct Case {
        const char* what;
        std::string value;
        bool whole;
    };
    for (const Case& c :
         {Case{"3000 line breaks", std::string(3000, '\n'), true},
          Case{"two million characters", std::string(1000000, 'w') + " " + std::string(1000000, 'w'), false}}) {
        const auto shown = boxesOnOpening(lengthFieldHolding(c.value));
        ASSERT_FALSE(shown.empty()) << c.what;
        const std::unique_ptr<QMessageBox> box = window_support::makeMessageBox(shown[0]);
        box->show();
        EXPECT_LE(box->frameGeometry().height(), box->screen()->availableGeometry().height()) << c.what;
        // A word too wide for the box starts a line of its own.
        EXPECT_TRUE(QString(box->text()).remove(u'\n').startsWith(QStringLiteral("Error: Type-2 record length (LEN) = \"")))
            << c.what;
        if (c.whole) {
            EXPECT_TRUE(box->text() == QString(shown[0].text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")))
                << c.what;
        } else {
            // Long words are broken with line breaks; the characters shown are the first 10,000.
            EXPECT_LE(QString(box->text()).remove(u'\n').size(), 10001) << c.what;
            EXPECT_TRUE(box->text().endsWith(QChar(u'\u2026'))) << c.what;
        }
        box->hide();
    }
}

class OutsideTextInTheViewer : public ViewerTest {
public:
    QLabel& statusLine() { return *viewer->findChild<QLabel*>(QStringLiteral("BottomStatusBar")); }
};

TEST_F(OutsideTextInTheViewer, WsqCommentInTheStatusLineAndItsToolTip)
{
    viewer->show();
    const std::vector<std::uint8_t> planes(3 * 64 * 48, 128);
    for (const OutsideText& outside : kOutsideTexts) {
        const QString file = tempFile(QStringLiteral("comment.wsq"));
        codec::set_image_comment(outside.text.toUtf8().constData());
        ASSERT_EQ(codec::write_image_file(file.toUtf8().constData(), codec::kFormatWsq, 64, 48, planes), 1);
        ASSERT_TRUE(viewer->OpenFile(file)) << outside.what;
        const QString literal = QStringLiteral("comments = ") + outside.text;
        expectLabelShowsLiterally(statusLine(), literal, outside.what);
        expectToolTipShowsLiterally(statusLine(), QPoint(5, 5), literal, outside.what);
    }
}

TEST_F(OutsideTextInTheViewer, FileNameInTheErrorBoxesAndTheType8OpeningLine)
{
    viewer->show();
    openThroughDialog(shared("wsq/fp-1.wsq"));
    image_viewer::GreyPicture lastGrey;
    auto* type8 = new image_viewer::Type8ConverterPage(*viewer, lastGrey);
    for (const OutsideText& outside : kOutsideTexts) {
        // "<b>x</b>.bin" is the file "b>.bin" in the folder "<b>x<".
        const QString named = tempFile(outside.text + QStringLiteral(".bin"));
        std::filesystem::create_directories(std::filesystem::path(named.toStdString()).parent_path());

        // Saving as Type-8 under a ".txt" name is refused with the name on the box's first line.
        const QString text = image_viewer::changeFileExtension(named, QStringLiteral(".txt"));
        messages.shown.clear();
        saveThroughDialog(text, 14);
        ASSERT_EQ(messages.shown.size(), 1u) << outside.what;
        ASSERT_TRUE(messages.shown[0].text.startsWith(QStringLiteral("Error: cannot write ") + text)) << outside.what;
        expectBoxShowsLiterally(messages.shown[0], text, outside.what);

        // Type-8 data without its side file: the warning names the side file.
        test_support::write_file(named.toStdString(), {1, 2, 3});
        messages.shown.clear();
        EXPECT_FALSE(viewer->OpenFile(named));
        ASSERT_EQ(messages.shown.size(), 1u) << outside.what;
        ASSERT_TRUE(messages.shown[0].text.contains(text)) << outside.what;
        expectBoxShowsLiterally(messages.shown[0], text, outside.what);

        // The Type-8 page's line while it opens, seen when its first box comes up.
        bool seen = false;
        messages.onShow = [&](const window_support::MessageRequest&) {
            if (seen)
                return;
            seen = true;
            expectLabelShowsLiterally(*type8->NIST8StatusBar, QStringLiteral("Opening file ") + named, outside.what);
        };
        type8->openType8(named);
        messages.onShow = nullptr;
        EXPECT_TRUE(seen) << outside.what;
    }
}

// The converter's boxes keep each folder's and file's name whole on a line: the folder it is about
// to make, the inputs that would share an output and the files that were not converted.
TEST_F(OutsideTextInTheViewer, ConverterBoxesKeepEachNameWhole)
{
    window_fakes::ScriptedFolders folders;
    image_viewer::ViewerToolsServices services;
    services.folders = &folders;
    image_viewer::BatchConverterPage& page = (new image_viewer::ViewerTools(*viewer, services))->converter();
    viewer->show();
    const QString input = tempFile(QStringLiteral("scans"));
    const QString output = tempFile(QStringLiteral("scans_out/sub"));
    const QStringList inputs = {input + QStringLiteral("/colour/a.bmp"), input + QStringLiteral("/colour/a.png"),
                                input + QStringLiteral("/colour/broken.png")};
    QDir().mkpath(input + QStringLiteral("/colour"));
    QImage picture(16, 9, QImage::Format_RGB32);
    picture.fill(qRgb(20, 100, 200));
    ASSERT_TRUE(picture.save(inputs[0], "BMP"));
    ASSERT_TRUE(picture.save(inputs[1], "PNG"));
    test_support::write_file(inputs[2].toStdString(), {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0});
    page.InputDirectoryNameEdit->setText(input);
    page.OutputDirectoryNameEdit->setText(output);
    page.IncludeSubdirectoriesCheckBox->setChecked(true);
    page.InputFileFormatsCheckListBox->item(0)->setCheckState(Qt::Checked);  // all
    page.OutputFileTypeComboBox->setCurrentIndex(image_viewer::kSavePgm - 1);
    QSignalSpy finished(&page, &image_viewer::BatchConverterPage::conversionFinished);
    page.StartBatchConversionButton->click();
    ASSERT_TRUE(finished.wait(20000));

    struct Box {
        const char* what;
        QString startsWith;
        QStringList names;
    };
    for (const Box& expected : {
             Box{"folder to make", QStringLiteral("Output directory\r\n"), {output}},
             Box{"shared output", QStringLiteral("Warning: "), {inputs[0], inputs[1]}},
             Box{"not converted", QStringLiteral("These files were not converted:"), {inputs[2]}},
         }) {
        SCOPED_TRACE(expected.what);
        const auto shown = std::find_if(messages.shown.begin(), messages.shown.end(), [&](const auto& request) {
            return request.text.startsWith(expected.startsWith);
        });
        ASSERT_NE(shown, messages.shown.end());
        const std::unique_ptr<QMessageBox> box = window_support::makeMessageBox(*shown);
        box->show();
        QCoreApplication::processEvents();
        const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        ASSERT_NE(label, nullptr);
        for (const QString& name : expected.names) {
            ASSERT_TRUE(shown->text.contains(name)) << shown->text.toStdString();
            EXPECT_TRUE(test_support::shownOnOneLine(*label, name))
                << name.toStdString() << " in\n" << test_support::shownLines(*label).join(u'\n').toStdString();
        }
        box->hide();
    }
}

// A window title shows a file's name as it reads.
TEST_F(OutsideTextInTheViewer, FileNameInTheWindowTitle)
{
    const QString file = tempFile(QStringLiteral("a[*]b.wsq"));
    const std::vector<std::uint8_t> planes(3 * 16 * 16, 200);
    ASSERT_EQ(codec::write_image_file(file.toUtf8().constData(), codec::kFormatWsq, 16, 16, planes), 1);
    viewer->show();
    ASSERT_TRUE(viewer->OpenFile(file));
    ASSERT_NE(viewer->windowHandle(), nullptr);
    EXPECT_TRUE(viewer->windowHandle()->title().startsWith(QStringLiteral("a[*]b.wsq - ")))
        << viewer->windowHandle()->title().toStdString();
}

}  // namespace
