#pragma once
// The image viewer window ("Marlivox Glimmerset"): opens one image file at a time, shows it fitted,
// at original size or zoomed, steps through the images of its folder, copies and pastes through the
// clipboard and saves under fourteen format codes. The tools pages (converter, Type-8, About,
// developer) are filled by their own code through the page accessors below.
//
// The window's picture is a QImage value (`ImageBitmap`); nothing outside writes it but through
// OpenFile, PasteButtonClick and showHandedOverImage. Messages and file dialogs go through the
// window_support interfaces so that tests answer them.

#include "image_viewer/folder_stepping.h"
#include "image_viewer/handed_over_names.h"
#include "image_viewer/image_loading.h"
#include "image_viewer/image_saving.h"
#include "image_viewer/picture_view.h"
#include "image_viewer/zoom_panel.h"

#include <QImage>
#include <QMainWindow>
#include <QPointer>

#include <memory>
#include <optional>

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QTabWidget;

namespace window_support {
class MessageBoxes;
class FileDialogs;
class StatusLine;
}  // namespace window_support

namespace image_viewer {

class WSQpropertiesForm;

// Where the window's questions and file dialogs go; null members take Qt's own.
struct ViewerServices {
    window_support::MessageBoxes* messages = nullptr;
    window_support::FileDialogs* files = nullptr;
};

// The Type-8 parameters shared by the ".bin" open, the Type-8 page and the Type-8 saves.
struct Type8Parameters {
    int Type8Compression = 0;  // also the item of the Type-8 page's compression list
    int Type8Width = 0;
    int Type8Height = 0;
    bool invertSavedImage = false;  // the Type-8 page's "Invert colors of saved image"
};

class GlimmersetMainForm : public QMainWindow {
    Q_OBJECT
public:
    inline static const QString ProductCaption = QStringLiteral("Marlivox Glimmerset");

    // The pages, in the order of the page control.
    enum class Page { Menu, WSQproperties, Image, Converter, FileBrowser, NISTType8Data, About };

    explicit GlimmersetMainForm(ViewerServices services = {}, QWidget* parent = nullptr);
    ~GlimmersetMainForm() override;

    // --- opening and saving
    // Loads one file into ImageBitmap and, unless BatchMode, shows it at original size. Failures
    // are told to the user and leave the previous picture; the result says whether it loaded.
    bool OpenFile(const QString& fileName);
    // Writes ImageBitmap under a save code (1 to 14); true when every file was written. Reports
    // nothing: callers that act for the user say what failed.
    bool SaveFile(const QString& fileName, int code);
    // The Open and Save actions ("Open Image", "Save Image", the O and S keys).
    void OpenButtonClick();
    void SaveButtonClick();
    // The part of the Save action after its dialog, also used by the Type-8 page: refuses a name
    // that cannot be written, asks before overwriting, asks for the WSQ options for code 1, saves
    // and tells a failure. True when the files were written.
    bool saveChosenFile(const QString& fileName, int code);
    // A picture that a tools page opened (the Type-8 page): shown as an opened file is, with its
    // status line and the file's name in the caption. OpenedFileName stays.
    void showOpenedPicture(QImage picture, const QString& statusLine, const QString& fileName);
    // A file named on the program's command line: shown, opened, and its folder stepped through
    // as if it had been chosen in the Open dialog.
    bool OpenCommandLineFile(const QString& fileName);
    // The WSQ properties dialog: filled from the codec settings, shown modally, stored back.
    void ShowWSQpropertiesForm();
    WSQpropertiesForm* wsqPropertiesForm() const { return wsqForm_; }

    // While set, OpenFile and SaveFile leave the display alone (the batch converter). Hand-overs
    // from the main window wait until it is cleared.
    bool BatchMode() const { return batchMode_; }
    void setBatchMode(bool on);

    // --- the picture
    const QImage& ImageBitmap() const { return imageBitmap_; }
    bool pictureShown() const;
    QSize shownSize() const { return {shownWidth_, shownHeight_}; }
    double AspectRatio() const { return aspectRatio_; }
    const QString& OpenedFileName() const { return openedFileName_; }
    // The status line's text as set (the line under the picture shows it on one line).
    QString statusText() const;
    Type8Parameters& type8Parameters() { return type8_; }

    // A record picture from the main window: shown like an opened file, fitted to the window, and
    // the window shown; the caption names the record and its transaction file, and Save proposes a
    // new name made from them. OpenedFileName and the Save button stay. During a batch run the
    // picture waits and is shown when the run ends. Returns whether it was shown now.
    bool showHandedOverImage(const QImage& picture, const QString& statusLine, const HandedOverRecord& record);
    // What the Save dialog proposes for the save code: after a hand-over a new name in the folder
    // last saved to (else the transaction file's), otherwise OpenedFileName with the code's extension.
    QString proposedSaveName(int code) const;

    // --- clipboard
    void CopyButtonClick();
    void PasteButtonClick();

    // --- zoom and stepping
    void FitViewSpeedButtonClick();
    void OriginalSizeSpeedButtonClick();
    void ZoomInSpeedButtonClick();
    void ZoomOutSpeedButtonClick();
    // Centres the picture without resizing it; runs whenever the view takes another size.
    void RestoreOriginalSize();
    void MoreLessCornerButtonClick();
    double ZoomFactor() const;
    bool zoomToolbarVisible() const;
    void setZoomToolbarVisible(bool visible);
    // Steps through the current folder; true when a file was opened.
    bool stepFolder(StepKey key);
    const FolderStepper& folderStepper() const { return stepper_; }

    // The window's keys (Esc, O, S, Enter, F1, arrows, page keys, Home, End); true when used.
    bool FormKeyDown(int key);
    bool keyHandlingEnabled() const { return keyHandlingOff_ == 0; }
    // Switches the window's own key handling off for the life of the object.
    class KeyHandlingOff {
    public:
        explicit KeyHandlingOff(GlimmersetMainForm& window) : window_(window) { ++window_.keyHandlingOff_; }
        ~KeyHandlingOff() { --window_.keyHandlingOff_; }
        KeyHandlingOff(const KeyHandlingOff&) = delete;
        KeyHandlingOff& operator=(const KeyHandlingOff&) = delete;

    private:
        GlimmersetMainForm& window_;
    };

    // --- pages, menus and the pieces the tools pages use
    QTabWidget* GlimmersetPageControl() const { return pageControl_; }
    QWidget* page(Page which) const;
    // Makes a page visible and active / hides it (the Image page stays).
    void showPage(Page which);
    void hidePage(Page which);
    // The menu items by their captions' names: "MenuOpenImage", "MenuSaveImage", "MenuExit",
    // "MenuCopy", "MenuPaste", "MenuZoomToolbar", "MenuFileFormatConverter", "MenuNISTType8Converter",
    // "MenuItemHelpContents", "MenuCheckForUpdates", "MenuAboutGlimmerset".
    QAction* menuItem(const char* objectName) const;
    QPushButton* OpenButton() const { return openButton_; }
    QPushButton* SaveButton() const { return saveButton_; }
    window_support::MessageBoxes& messages() const { return *messages_; }
    window_support::FileDialogs& files() const { return *files_; }
    void MenuItemHelpContentsClick();
    // An information message with one OK button, centred over this window.
    void showCentredInformation(const QString& text);

    // Widgets by their names, for tests and the tools pages.
    PictureView* ProcessedImageScrollBox() const { return scrollBox_; }
    QLabel* OutputImage() const { return outputImage_; }
    image_viewer::ZoomPanel* ZoomPanel() const { return zoomPanel_; }
    QLineEdit* ZoomEdit() const;
    QSlider* ZoomTrackBar() const;

signals:
    // A picture was opened and shown (not in batch mode): the Type-8 page shows its size.
    void pictureOpened(int width, int height);
    // The window is closing (it only hides): the settings are written.
    void closing();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildMenus();
    void buildPages();
    void buildImagePage(QWidget* imagePage);
    // Puts the window's key filter on `widget` and its descendants when they belong to this window.
    void watchKeysOf(QWidget* widget);
    void setStatusText(const QString& text);
    // Keeps the window at least as wide as the status line needs to show its text whole.
    void keepStatusLineWhole();
    void showLoadFailure(const QString& fileName, const LoadedImage& loaded);
    // Replaces the picture and drops the old frame, drawing none (the common part of open, paste
    // and hand-over): the caller draws the picture at its zoom next.
    void takePicture(QImage picture);
    void redrawAt(const QRect& geometry);
    // The zoom buttons' work, for a picture just taken as well (no frame drawn yet).
    void showFitted();
    void showAtOriginalSize();
    void zoomByFactor(bool zoomIn);
    QSize scrollBoxSize() const;
    // Asks before writing `files` where a name hides its file or a file is there; true to
    // go on.
    bool askBeforeSaving(const QStringList& files);
    // SaveFile with what became of the save.
    SaveOutcome savePicture(const QString& fileName, int code);

    window_support::MessageBoxes* messages_;
    window_support::FileDialogs* files_;
    std::unique_ptr<window_support::MessageBoxes> ownMessages_;
    std::unique_ptr<window_support::FileDialogs> ownFiles_;

    QImage imageBitmap_;
    int imageWidth_ = 0;
    int imageHeight_ = 0;
    double aspectRatio_ = 1.0;
    int shownWidth_ = 0;
    int shownHeight_ = 0;
    QString openedFileName_;
    QString statusText_;
    bool batchMode_ = false;
    int keyHandlingOff_ = 0;
    Type8Parameters type8_;
    FolderStepper stepper_;
    int saveFilterIndex_ = 1;
    struct PendingHandOver {
        QImage picture;
        QString statusLine;
        HandedOverRecord record;
    };
    std::optional<PendingHandOver> pendingHandOver_;
    // The record whose picture is shown, until a file is opened.
    std::optional<HandedOverRecord> handedOver_;
    QString lastSavedFolder_;

    QTabWidget* pageControl_ = nullptr;
    QWidget* pages_[7] = {};
    window_support::StatusLine* statusLine_ = nullptr;
    PictureView* scrollBox_ = nullptr;
    QLabel* outputImage_ = nullptr;
    image_viewer::ZoomPanel* zoomPanel_ = nullptr;
    QPushButton* openButton_ = nullptr;
    QPushButton* saveButton_ = nullptr;
    QAction* zoomToolbarItem_ = nullptr;
    WSQpropertiesForm* wsqForm_ = nullptr;
};

}  // namespace image_viewer
