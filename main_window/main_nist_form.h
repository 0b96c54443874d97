#pragma once
// The main window: one page per record type, the File menu, the close prompt and the settings
// kept between runs. It shows what the record library holds and hands edits, pictures and the
// other tools to the windows behind WindowLinks.

#include "main_window/main_window_settings.h"
#include "window_support/user_prompts.h"
#include "main_window/window_links.h"

#include "record_library/images/preview_loader.h"
#include "record_library/model/library_state.h"

#include <QImage>
#include <QMainWindow>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QMenu;
class QTabWidget;
class QTimer;

namespace record_library {
struct FingerprintImageRecord;
}

namespace main_window {

class RecordPage;

// The number an IDC text of a record list stands for, or nothing when the text is not a decimal
// number: such a record is never taken for IDC 1.
std::optional<std::int32_t> idcNumber(const QString& idcText);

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
    // The marks of the finger slots whose records the end of the file cuts off.
    const QImage& CutOffFingerBitmap(int recordType) const;
    int ActivePageNumber() const { return activePageNumber_; }
    int ScreenViewType(int recordType) const;

    // --- record pages
    void SetViewRebuildFlags(int value);
    void ClearRecordViews();
    void RefreshRecordPages();
    void FillType1Grid();
    RecordPage* page(int recordType) const;
    QTabWidget* pageControl() const { return pageControl_; }
    // Puts a page's tab into the strip, in its place among the shown ones, or takes it out. A page
    // not shown has no tab at all (rather than a hidden one), so that the strip's scroll arrows
    // and keys reach exactly the shown pages.
    void setPageShown(QWidget* page, bool shown);
    bool pageShown(const QWidget* page) const;
    // "TabSheetNISTAbout", filled by the About page's own class.
    QWidget* aboutPage() const { return aboutPage_; }
    // Where the window's boxes go (the update check's outcome among them).
    window_support::MessageBoxes& messages() const { return *messages_; }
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
    // 14 records are reported once per loaded transaction, and again only when their count changes.
    void ShowHandsView(int recordType);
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

    // --- editing bridge. The dialogs edit only through these. Each runs with the pages and menus
    // disabled; a change that the library makes refreshes the record's page, selects the record and
    // marks the file modified; a refusal (reported by the library) changes nothing and marks nothing.
    // The type's page becomes current and the record whose IDC reads as `idc` is selected and shown.
    void SelectInsertedRecord(int recordType, int idc);
    // Puts the field's value into CurrentFieldValue; always 1.
    int LoadFieldForEditing(int recordType, int idc, int fieldNumber, const QByteArray& fieldName);
    // Writes the eleven header values of a Type-3 to Type-6 record: 1, or 0 when a value was refused,
    // in which case the record is left as it was before the first write.
    int ApplyType4Fields(int recordType, int idc, int imp, int fgp1, int fgp2, int fgp3, int fgp4, int fgp5,
                         int fgp6, int isr, int hll, int vll, int gca);
    // Sets or inserts one field; the result of setRecordField (for Type-2 the record's IDC, which a
    // Type-2 record not listed yet gets new).
    std::int32_t InsertTextField(int recordType, int idc, int fieldNumber, const QByteArray& value);
    // Inserts (idc -1) or replaces an image record from a file, or adds an empty Type-2 record. Kind 0
    // or 1: for Types 5, 6 and 8 packed rows or Group 4 of width x height; for the other types 1 is
    // raw grey data of width x height and 0 the compression the file's extension names. The IDC of
    // the record written, or record_library::kEditRefused.
    std::int32_t InsertImageFile(int recordType, int idc, const QString& fileName, int kind, int width, int height);
    // Insert > "Insert new record": the insert-image dialog, then the fields of the new record.
    void MenuInsertRecordClick();
    // Decodes an image file into PreviewWorkBitmap and hands it on with previewReady to the dialog
    // that PreviewTarget names. False (reported) when the file could not be read. recordType: the
    // record the file is meant for, whose words a refusal of its raw data takes (0: none).
    bool LoadImageFileForPreview(const QString& fileName, int width, int height, record_library::PreviewKind kind,
                                 int recordType = 0);
    // Whether a result of setRecordField for the type is a success.
    static bool editSucceeded(int recordType, std::int32_t result);

signals:
    // A preview is ready for the dialog numbered `target` (1 insert-image, 2 fingerprint header).
    void previewReady(int target, const QImage& picture);
    // The window accepted a close; the program ends.
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildMenus();
    void buildPages();
    void showTab(int recordType);
    void fillListAndGrid(int recordType);
    // List, grid, and with new pictures the first record's picture and a new hands view.
    void fillRecordPage(int recordType, bool newPictures);
    // RefreshRecordPages in two steps: a type whose new pictures are published, then the pages.
    void showPublishedType(int recordType);
    void fillChangedPages();
    void showRecordGrid(int recordType, int index);
    void showRecordPicture(int recordType, int index);
    void applySettings(const MainWindowSettings& settings);
    window_support::SettingsWrite writeSettings();
    // The unsaved-changes question of closing, New and Open: true to go on.
    bool confirmDiscardChanges();
    // Asks for a name and saves under it; true when the file was written.
    bool saveThroughDialog(const QStringList& filters, int& filterIndex, const QString& proposedName);
    bool saveUnder(const QString& fileName);
    // True when no file of the name exists or the user agrees to replace it.
    bool confirmReplacing(const QString& fileName);
    // True when the transaction is whole, or the user agrees to save it cut off as it is.
    bool confirmSavingCutFile();
    void buildFingerprintPopup();
    void fillHeaderEditingState(int recordType, const record_library::FingerprintImageRecord& record);
    void clearHandsViews();
    const record_library::FingerprintImageRecord* popupRecord() const;
    // Asks for a name with one filter, gives it the extension and confirms replacing; empty when
    // the user stops.
    QString askPictureFileName(const QString& filter, const QString& extension);

    // The end of an edit: refresh the record's page, select it, mark the file modified when its bytes
    // differ from `before`, enable the window.
    void finishEdit(int recordType, int idc, const std::vector<std::uint8_t>& before);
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
    // Every page with its caption, in the order of the strip.
    std::vector<std::pair<QWidget*, QString>> stripOrder_;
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
    int lastInsertedType_ = 0;
    std::int32_t lastInsertedIdc_ = -1;
    QImage previewWorkBitmap_;
    std::array<QImage, 4> emptyFingerBitmaps_;
    std::array<QImage, 4> cutOffFingerBitmaps_;
    std::array<int, 4> screenViewTypes_{2, 2, 2, 2};
    int activePageNumber_ = 1;
    double imageAspectRatio_ = 1.0;
    std::array<std::array<int, 15>, 4> fingerPositionRecords_{};
    // The record count each fingerprint page last showed (0 after a file is opened or started).
    std::array<int, 4> shownFingerRecordCounts_{};
    int selectedFingerRecord_ = -1;
    std::array<int, 4> selectedFingerPositions_{};
    int popupRecordType_ = 4;
    QMenu* fingerprintPopup_ = nullptr;
    record_library::PerType<std::int32_t> pageRebuildFlags_;
};

}  // namespace main_window
