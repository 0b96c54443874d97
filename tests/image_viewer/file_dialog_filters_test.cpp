// Every file dialog of every window, its filters given to a real (non-native) file dialog over a
// folder that holds one file of each format a filter names and one file without an extension:
// what each filter lists there, and that a listed file's name typed in can be opened.

#include "tests/image_viewer/viewer_fixture.h"
#include "support/shown_picture.h"

#include "codec/image_file.h"
#include "dialogs/editing_dialogs.h"
#include "image_viewer/image_saving.h"
#include "image_viewer/viewer_tools.h"
#include "main_window/main_nist_form.h"
#include "record_library/model/record_library.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QImageWriter>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <functional>

namespace {

// The folder's files; "raw" has no extension, as raw image data often has not.
const char* const kFolderFiles[] = {
    "a.an2", "a.bin", "a.bmp", "a.cel", "a.eft", "a.gif", "a.ico",  "a.iff", "a.jp2",
    "a.jpc", "a.jpeg", "a.jpg", "a.nist", "a.pbm", "a.pcx", "a.pgm", "a.png", "a.pnm",
    "a.ppm", "a.psd", "a.rgb", "a.tga", "a.tif", "a.tiff", "a.wsq", "raw",
};
constexpr const char* kEveryFile = "<every file>";
// What the viewer's all-images filter should list, in the same name order: every file except
// a.an2, a.eft, a.nist and the extensionless raw.
constexpr const char* kEveryImage =
    "a.bin a.bmp a.cel a.gif a.ico a.iff a.jp2 a.jpc a.jpeg a.jpg a.pbm a.pcx a.pgm a.png a.pnm a.ppm a.psd a.rgb "
    "a.tga a.tif a.tiff a.wsq";

// Builds the viewer's tools, a main window and its editing dialogs over the fixture's fakes, then
// fills one folder with the files of kFolderFiles. The record library is reset before the main
// window is built.
class FileDialogFilters : public ViewerTest {
public:
    void SetUp() override
    {
        ViewerTest::SetUp();
        record_library::resetRecordLibrary();
        tools = new image_viewer::ViewerTools(*viewer, image_viewer::ViewerToolsServices{&folders});
        mainWindow = std::make_unique<main_window::MainNISTForm>(
            QString(), main_window::MainWindowServices{&messages, &files, &links});
        // The editing dialogs are built over *mainWindow, so the main window has to exist first.
        editing = std::make_unique<dialogs::EditingDialogs>(*mainWindow, dialogs::DialogServices{&messages, &files});
        folder = tempFile(QStringLiteral("mixed"));
        fillFolder();
    }
    void TearDown() override
    {
        // Reset in reverse order of building: the editing dialogs refer to the main window, and
        // both go before the viewer fixture tears down.
        editing.reset();
        mainWindow.reset();
        ViewerTest::TearDown();
    }

    // Real pictures where a reader of the format is at hand, so that the folder looks as a user's
    // would; the listing does not depend on the contents.
    void fillFolder()
    {
        ASSERT_TRUE(QDir().mkpath(folder));
        // Names that get a sample file copied in; every other name is generated below.
        const std::map<QString, std::filesystem::path> copies{
            {"a.wsq", test_support::testdata_dir() / "wsq" / "fp-1.wsq"},
            {"a.an2", test_support::testdata_dir() / "ansi" / "type-4-slaps.an2"},
            {"a.tga", test_support::fixtures_dir() / "raster" / "colour--im-top.tga"},
            {"a.rgb", test_support::fixtures_dir() / "raster" / "colour--im-plain.rgb"},
            {"a.gif", test_support::fixtures_dir() / "raster" / "palette200--im.gif"},
            {"a.pcx", test_support::fixtures_dir() / "raster" / "colour--im.pcx"},
            {"a.psd", test_support::fixtures_dir() / "raster" / "colour--im-plain.psd"},
            {"a.iff", test_support::fixtures_dir() / "raster" / "palette8--ppmtoilbm.iff"},
        };
        // A 48 x 32 gradient; the largest channel values are 47 * 5 = 235 and 31 * 7 = 217, both
        // within 0..255.
        QImage picture(48, 32, QImage::Format_RGB888);
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                picture.setPixel(x, y, qRgb(x * 5, y * 7, 128));
        for (const char* name : kFolderFiles) {
            const QString path = folder + QLatin1Char('/') + QLatin1String(name);
            const QString extension = QFileInfo(path).suffix();
            // A copied file is complete, so generation is skipped for it.
            if (const auto copy = copies.find(QLatin1String(name)); copy != copies.end()) {
                ASSERT_TRUE(QFile::copy(QString::fromStdString(copy->second.string()), path)) << name;
                continue;
            }
            // JPEG 2000 files are written through the codec rather than the toolkit; a return of 1
            // is taken as success.
            if (extension == "jp2" || extension == "jpc") {
                const auto planes = image_viewer::planesFromPicture(picture);
                ASSERT_EQ(codec::write_image_file(path.toUtf8().constData(),
                                                  extension == "jp2" ? codec::kFormatJp2 : codec::kFormatJpc,
                                                  picture.width(), picture.height(), planes),
                          1)
                    << name;
                continue;
            }
            // Maps extensions to the writer's format names: "tiff" is written as "tif" and "pnm"
            // as "ppm", while the rest are used as they stand. For example, a.pnm is saved as a
            // PPM picture.
            const QByteArray format = extension == "tiff" ? QByteArray("tif")
                                      : extension == "pnm" ? QByteArray("ppm")
                                                           : extension.toLatin1();
            // A name without a writer, such as raw with its empty suffix, falls through to a file
            // of 64 filler bytes.
            if (!format.isEmpty() && QImageWriter::supportedImageFormats().contains(format)) {
                ASSERT_TRUE(picture.save(path, format.constData())) << name;
                continue;
            }
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << name;
            file.write(QByteArray(64, '\x80'));
        }
    }

    // The filters of the dialog that `ask` brings up (answered with Cancel).
    QStringList filtersAsked(const std::function<void()>& ask)
    {
        // Clears earlier records so that the one recorded ask belongs to `ask`. With no scripted
        // answers, the fake has nothing to reply.
        files.asked.clear();
        files.answers.clear();
        ask();
        EXPECT_EQ(files.asked.size(), 1u);
        // When no dialog was asked for, an empty list comes back, which then fails the
        // filter-count ASSERT in the test.
        return files.asked.empty() ? QStringList() : files.asked.back().filters;
    }

    window_fakes::ScriptedFolders folders;
    window_fakes::RecordingLinks links;
    image_viewer::ViewerTools* tools = nullptr;  // owned by the viewer
    std::unique_ptr<main_window::MainNISTForm> mainWindow;
    std::unique_ptr<dialogs::EditingDialogs> editing;
    QString folder;
};

// What a non-native file dialog does in `folder` under each filter: the names it shows,
// blank-separated in name order, and whether Open can be pressed once `typed[i]` is typed in as
// the file's name. The dialog is kept open and saved as `shot` when that names a picture.
struct FilterUse {
    QString listed;
    bool opensTyped = false;
};
std::vector<FilterUse> useEachFilter(const QString& caption, const QStringList& filters, const QStringList& typed,
                                     const QString& folder, const QString& shot = {})
{
    // The non-native dialog is built from widgets, so its model, list view, name edit and button
    // box can be looked up by object name below.
    QFileDialog dialog(nullptr, caption);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(filters);
    auto* model = dialog.findChild<QFileSystemModel*>();
    auto* view = dialog.findChild<QListView*>(QStringLiteral("listView"));
    EXPECT_NE(model, nullptr);
    EXPECT_NE(view, nullptr);
    if (!model || !view)
        return {};
    // The spy exists before setDirectory so that the folder's directoryLoaded signal cannot be
    // missed.
    QSignalSpy loaded(model, &QFileSystemModel::directoryLoaded);
    dialog.setDirectory(folder);
    // The folder's own listing: the directory the dialog opened in may be reported first.
    const QString listed = QFileInfo(folder).canonicalFilePath();
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return std::any_of(loaded.cbegin(), loaded.cend(), [&](const QList<QVariant>& arguments) {
            return QFileInfo(arguments.at(0).toString()).canonicalFilePath() == listed;
        });
    }, 10000));
    auto* nameEdit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    auto* buttons = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    EXPECT_TRUE(nameEdit && buttons);
    if (!nameEdit || !buttons)
        return {};
    std::vector<FilterUse> uses;
    for (qsizetype index = 0; index < filters.size(); ++index) {
        const QString& filter = filters[index];
        // A new spy for each filter counts only the sort caused by this selection.
        QSignalSpy sorted(model, &QAbstractItemModel::layoutChanged);
        dialog.selectNameFilter(filter);
        // A filter change takes effect at the model's next sort, one turn of the event loop later.
        (void)QTest::qWaitFor([&] { return sorted.count() > 0; }, 10000);
        QStringList names;
        const QModelIndex root = view->rootIndex();
        // The rows under the view's root index are the entries shown for the folder.
        for (int row = 0; row < model->rowCount(root); ++row)
            names.append(model->fileName(model->index(row, 0, root)));
        // Sorted so that the listing compares with the expected strings, which are in name order.
        names.sort();
        // typed.value() gives an empty string when typed has fewer entries than filters.
        nameEdit->setText(typed.value(index));
        uses.push_back({names.join(QLatin1Char(' ')), buttons->button(QDialogButtonBox::Open)->isEnabled()});
        // Cleared so that the next filter's listing and Open state start from an empty name.
        nameEdit->clear();
    }
    if (!shot.isEmpty()) {
        // The shot shows the first filter, at a fixed size, after half a second for painting.
        dialog.selectNameFilter(filters.front());
        dialog.resize(900, 560);
        dialog.show();
        QTest::qWait(500);
        EXPECT_TRUE(test_support::saveShot(dialog, shot));
    }
    return uses;
}

TEST_F(FileDialogFilters, EveryFilterOfEveryWindowListsItsFiles)
{
    // The viewer's Save and the memory test's save need a picture; the finger slot's saves a print.
    openThroughDialog(folder + QStringLiteral("/a.png"));
    ASSERT_TRUE(viewer->pictureShown());
    ASSERT_TRUE(mainWindow->FileOpen1Accept(folder + QStringLiteral("/a.an2")));
    // Opens the finger slot's popup on the loaded transaction and hides the menu at once, leaving
    // the slot selected for the finger slot's saves.
    mainWindow->FingerSlotPopup(4, 13, QPoint(10, 10));
    mainWindow->fingerprintPopupMenu()->hide();

    const std::vector<const char*> viewerOpen{
        kEveryImage, "a.wsq", "a.jp2", "a.jpc", "a.jpg", "a.png", "a.pnm", "a.bmp", "a.ico", "a.tif", "a.gif",
        "a.tga",     "a.pcx", "a.rgb", "a.psd", "a.cel", "a.iff", "a.pbm", "a.pgm", "a.ppm", "a.bin"};
    // a.bin appears twice because two of the viewer's save filters both list only a.bin.
    const std::vector<const char*> viewerSave{"a.wsq", "a.bmp", "a.tif", "a.png", "a.jpg", "a.rgb", "a.tga",
                                              "a.jp2", "a.jpc", "a.pbm", "a.pgm", "a.ppm", "a.bin", "a.bin"};
    const std::vector<const char*> imageFiles{kEveryFile, "a.wsq", "a.jpg", "a.jpeg", "a.jp2", "a.jpc", "a.png"};
    const std::vector<const char*> transactions{"a.an2 a.eft a.nist", "a.nist", "a.eft", "a.an2", kEveryFile};
    const std::vector<const char*> savedTransactions{"a.nist", "a.an2", kEveryFile};

    struct Case {
        const char* dialog;
        std::function<void()> ask;
        std::vector<const char*> listed;  // per filter, in the dialog's order
    };
    auto& developer = tools->developer();
    auto& type8 = tools->type8();
    // Each case's listed vector must match the dialog's filters one for one. A kEveryFile entry
    // expects the whole folder.
    const Case cases[] = {
        {"viewer: Open", [&] { viewer->OpenButtonClick(); }, viewerOpen},
        {"viewer: Save", [&] { viewer->SaveButtonClick(); }, viewerSave},
        {"developer page: WSQ -> Stream", [&] { developer.WSQtoStreamButtonClick(); }, {"a.wsq"}},
        {"developer page: Stream -> WSQ", [&] { developer.StreamToWSQButtonClick(); }, {"a.wsq"}},
        {"developer page: memory test, open", [&] { developer.TestMemoryLeakOpenButtonClick(); }, viewerOpen},
        {"developer page: memory test, save",
         [&] { developer.TestMemoryLeakSaveButtonClick(); },
         {viewerSave.begin(), viewerSave.begin() + 12}},
        {"Type-8 page: Open", [&] { type8.NISTType8OpenButtonClick(); }, {"a.bin", kEveryFile}},
        {"Type-8 page: Save", [&] { type8.NISTType8SaveButtonClick(); }, {"a.bin", "a.bin"}},
        {"main window: Open", [&] { mainWindow->MenuOpenNISTClick(); }, transactions},
        {"main window: Save As", [&] { mainWindow->MenuSaveAsNISTClick(); }, savedTransactions},
        {"main window: save before New",
         [&] {
             // A modified transaction with Yes scripted makes New ask to save first, and that
             // brings up the save dialog whose filters are checked.
             mainWindow->SetFileModified(1);
             messages.answers = {QMessageBox::Yes};
             mainWindow->MenuNewClick();
         },
         savedTransactions},
        {"finger slot: Save as WSQ", [&] { mainWindow->MenuSaveAsWSQType4Click(); }, {"a.wsq"}},
        {"finger slot: Save as BMP", [&] { mainWindow->MenuSaveAsBMPType4Click(); }, {"a.bmp"}},
        {"insert-image dialog: Open", [&] { editing->insertImageDialog().OpenFileButtonClick(); }, imageFiles},
        {"fingerprint header dialog: Open", [&] { editing->fingerprintHeaderDialog().OpenFileButtonClick(); },
         imageFiles},
    };
    QStringList every;
    for (const char* name : kFolderFiles)
        every.append(QLatin1String(name));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dialog);
        const QStringList filters = filtersAsked(c.ask);
        // Stops the test at the first dialog whose filter count differs, printing the filters it
        // offered.
        ASSERT_EQ(static_cast<std::size_t>(filters.size()), c.listed.size()) << filters.join(" | ").toStdString();
        // The screenshot is taken only for the viewer's Open, and only when a shot folder is set.
        const bool shoot =
            !test_support::shotFolder().isEmpty() && QLatin1String(c.dialog) == QLatin1String("viewer: Open");
        QStringList expected;
        for (const char* listed : c.listed)
            expected.append(QLatin1String(listed) == QLatin1String(kEveryFile) ? every.join(QLatin1Char(' '))
                                                                                : QString::fromLatin1(listed));
        QStringList typed;  // the first file each filter should list
        // Example: for "a.an2 a.eft a.nist" the typed name is a.an2, and for kEveryFile it is
        // a.an2 as well.
        for (const QString& names : expected)
            typed.append(names.section(QLatin1Char(' '), 0, 0));
        const std::vector<FilterUse> uses =
            useEachFilter(files.asked.back().caption, filters, typed, folder,
                          shoot ? QStringLiteral("viewer-open-all.png") : QString());
        ASSERT_EQ(uses.size(), c.listed.size());
        for (std::size_t index = 0; index < uses.size(); ++index) {
            const qsizetype at = static_cast<qsizetype>(index);
            // The listing is checked for each filter, along with Open being enabled for the typed
            // name.
            EXPECT_EQ(uses[index].listed.toStdString(), expected[at].toStdString()) << filters[at].toStdString();
            EXPECT_TRUE(uses[index].opensTyped) << filters[at].toStdString() << ": " << typed[at].toStdString();
        }
    }
}

}  // namespace
