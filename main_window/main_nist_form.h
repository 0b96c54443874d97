#pragma once
// The main window: one page per record type, the File menu, the close prompt and the settings
// kept between runs. It shows what the record library holds and hands edits, pictures and the
// other tools to the windows behind WindowLinks.

#include "main_window/main_window_settings.h"
#include "window_support/user_prompts.h"
#include "main_window/window_links.h"

#include "record_library/model/library_state.h"

#include <QImage>
#include <QMainWindow>

#include <array>
#include <memory>

class QAction;
class QMenu;
class QTabWidget;
class QTimer;

namespace record_library {
struct FingerprintImageRecord;
}

namespace main_window {

class RecordPage;

// What the editing dialogs read and write: the record and field clicked last and the header
// values of the fingerprint record being edited.
struct EditingState {
    int CurrentRecordType = 1;
    int CurrentRecordIDC = 0;
    int CurrentFieldRow = 0;
    QByteArray CurrentFieldValue;
    int RecordHasDateField = 0;
    int BinaryImageRecord = 0;
    int HeaderRecordType = 4;
    int CurrentIMP = 29;
    int CurrentFGP1 = 0;
    int CurrentFGP2 = 255;
    int CurrentFGP3 = 255;
    int CurrentFGP4 = 255;
    int CurrentFGP5 = 255;
    int CurrentFGP6 = 255;
    int CurrentISR = 0;
    int CurrentHLL = 0;
    int CurrentVLL = 0;
    int CurrentGCA = 0;
    int RecordInserted = 0;
    int PreviewTarget = 1;
};

// Where the window's questions, file dialogs and hand-overs go. Null members take Qt's boxes and
// dialogs and the do-nothing links.
struct MainWindowServices {
    window_support::MessageBoxes* messages = nullptr;
    window_support::FileDialogs* files = nullptr;
    WindowLinks* links = nullptr;
};

class MainNISTForm : public QMainWindow {
    Q_OBJECT
public:
    inline static const QString ProductCaption = QStringLiteral("Marlivox Quorstel (ANSI/NIST-ITL 1-2000)");

    // Creates the window (initialising the record library and reading the settings). With a file
    // name, that file opens a second after the window exists; otherwise a new transaction starts.
    explicit MainNISTForm(const QString& commandLineFileName = {}, MainWindowServices services = {},
                          QWidget* parent = nullptr);
    ~MainNISTForm() override;

    // --- shell
    void UpdateMainCaption();
    void EnablePagesAndMenus(bool enabled);
    int FileModified() const { return fileModified_; }
    // The editing bridge marks the file modified through this.
    void SetFileModified(int modified);
    const QString& CurrentFileName() const { return currentFileName_; }
    const QString& CaptionBaseText() const { return captionBaseText_; }
    EditingState& editingState() { return editing_; }
    const QImage& PreviewWorkBitmap() const { return previewWorkBitmap_; }
    // The "Empty" placeholders of the finger slots of Types 3 to 6.
    const QImage& EmptyFingerBitmap(int recordType) const;
    int ActivePageNumber() const { return activePageNumber_; }
    int ScreenViewType(int recordType) const;

    // --- record pages
    void SetViewRebuildFlags(int value);
    void ClearRecordViews();
    void RefreshRecordPages();
    void FillType1Grid();
    RecordPage* page(int recordType) const;
    QTabWidget* pageControl() const { return pageControl_; }
    double ImageAspectRatio() const { return imageAspectRatio_; }

    // --- File menu. Each returns whether it did its work (false: cancelled or failed; the window
    // then shows what it showed before).
    bool MenuOpenNISTClick();
    bool FileOpen1Accept(const QString& fileName);
    bool MenuNewClick();
    bool MenuSaveNISTClick();
    bool MenuSaveAsNISTClick();
    void MenuFileConverterNISTClick();

    // --- page handlers
    void ListBoxClick(int recordType);
    void StringGridClick(int recordType);
    void ImageClick(int recordType);
    void Type2ComboBoxChange();
    void ViewModeComboChange(int recordType);

    // --- fingerprint pages (Types 3 to 6; fingerprint_pages.cpp)
    // Lays the type's decoded records out on its hands view and fills its slot table; more than
    // 14 records are reported when `reportTooMany`.
    void ShowHandsView(int recordType, bool reportTooMany = true);
    // Entry K: the index in the type's record list of the record slot K shows, or -1.
    const std::array<int, 15>& FingerPositionRecords(int recordType) const;
    int SelectedFingerRecord() const { return selectedFingerRecord_; }
    int SelectedFingerPosition(int recordType) const;
    void FingerSlotClick(int recordType, int slot);
    void FingerSlotPress(int recordType, int slot);
    // The header dialog on the page's selected record, from a click, double click or key in its grid.
    void FingerprintGridClick(int recordType);
    // The slot menu (Types 3 and 4): the slot that asked for it is the one it acts on.
    void FingerSlotPopup(int recordType, int slot, const QPoint& globalPosition);
    QMenu* fingerprintPopupMenu() const { return fingerprintPopup_; }
    void PopupMenu4FingerprintPopup();
    void MenuEditType4Click();
    void MenuCopyType4Click();
    // True when the file was written.
    bool MenuSaveAsWSQType4Click();
    bool MenuSaveAsBMPType4Click();

signals:
    // The window accepted a close; the program ends.
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildMenus();
    void buildPages();
    void centreOnScreen();
    void showTab(int recordType);
    void fillListAndGrid(int recordType);
    void showRecordGrid(int recordType, int index);
    void showRecordPicture(int recordType, int index);
    void applySettings(const MainWindowSettings& settings);
    bool writeSettings();
    // The unsaved-changes question of closing, New and Open: true to go on.
    bool confirmDiscardChanges();
    // Asks for a name and saves under it; true when the file was written.
    bool saveThroughDialog(const QStringList& filters, int& filterIndex, const QString& proposedName);
    bool saveUnder(const QString& fileName);
    // True when no file of the name exists or the user agrees to replace it.
    bool confirmReplacing(const QString& fileName);
    void buildFingerprintPopup();
    void fillHeaderEditingState(int recordType, const record_library::FingerprintImageRecord& record);
    void clearHandsViews();
    const record_library::FingerprintImageRecord* popupRecord() const;
    // Asks for a name with one filter, gives it the extension and confirms replacing; empty when
    // the user stops.
    QString askPictureFileName(const QString& filter, const QString& extension);
    QMessageBox::StandardButton ask(const QString& text, QMessageBox::StandardButtons buttons,
                                    QMessageBox::Icon icon = QMessageBox::Question);

    window_support::MessageBoxes* messages_;
    window_support::FileDialogs* files_;
    WindowLinks* links_;
    std::unique_ptr<window_support::MessageBoxes> ownMessages_;
    std::unique_ptr<window_support::FileDialogs> ownFiles_;
    std::unique_ptr<WindowLinks> ownLinks_;

    QTabWidget* pageControl_ = nullptr;
    std::map<int, RecordPage*> pages_;
    QWidget* aboutPage_ = nullptr;
    std::array<QMenu*, 5> topMenus_{};
    QTimer* delayedOpenFileTimer_ = nullptr;

    QString captionBaseText_;
    int fileModified_ = 0;
    QString currentFileName_;
    QString commandLineFileName_;
    int saveAsFilterIndex_ = 1;
    EditingState editing_;
    int textFieldListRecordType_ = -1;
    QImage previewWorkBitmap_;
    std::array<QImage, 4> emptyFingerBitmaps_;
    std::array<int, 4> screenViewTypes_{2, 2, 2, 2};
    int activePageNumber_ = 1;
    double imageAspectRatio_ = 1.0;
    std::array<std::array<int, 15>, 4> fingerPositionRecords_{};
    int selectedFingerRecord_ = -1;
    std::array<int, 4> selectedFingerPositions_{};
    int popupRecordType_ = 4;
    QMenu* fingerprintPopup_ = nullptr;
    record_library::PerType<std::int32_t> pageRebuildFlags_;
    record_library::PerType<std::int32_t> imageRebuildFlags_;
};

}  // namespace main_window
