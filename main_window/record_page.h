#pragma once
// The page of one record type in the main window: IDC list, field grid and picture, plus the
// Type-2 naming combo, the view-mode combo of the fingerprint pages (Types 3 to 6) and the Type-9
// minutiae grid. One class for every type; the widgets carry the names "Type<N>ListBox",
// "Type<N>StringGrid", "Type<N>Image", ... that the rest of the program and the tests look for.
//
// The page only shows; what a selection or click means is the main window's. Its signals fire for
// the user's actions only, never for changes the program makes.

#include "main_window/grid_model.h"
#include "main_window/record_picture.h"

#include <QWidget>

#include <vector>

class QComboBox;
class QDateEdit;
class QLabel;
class QListWidget;
class QScrollArea;
class QTableView;

namespace main_window {

class HandsView;

// The width of a field grid's Value column that fills the grid's viewport beside the other
// columns, and never less than floorWidth.
int filledValueWidth(int viewportWidth, int otherColumnsWidth, int floorWidth);

class RecordPage : public QWidget {
    Q_OBJECT
public:
    RecordPage(int recordType, QWidget* parent = nullptr);

    int recordType() const { return recordType_; }
    // The caption of the record type's tab, or empty for an unknown type.
    static QString captionOf(int recordType);

    QListWidget* listBox() const { return listBox_; }        // null on the Type-1 page
    QTableView* fieldGrid() const { return fieldGrid_; }
    GridModel* fieldGridModel() const { return fieldModel_; }
    RecordPicture* picture() const { return picture_; }      // null on the Type-1 and Type-2 pages
    QComboBox* comboBox() const { return comboBox_; }        // Types 2 to 6 only
    QTableView* minutiaeGrid() const { return minutiaeGrid_; }  // Type 9 only
    GridModel* minutiaeGridModel() const { return minutiaeModel_; }
    HandsView* handsView() const { return handsView_; }      // Types 3 to 6 only
    QScrollArea* handsArea() const { return handsArea_; }    // the box the hands view scrolls in
    QLabel* idcLabel() const { return idcLabel_; }

    // Fingerprint pages: mode 0 the hands view, 1 the hands view with labels, 2 the IDC view
    // (list, grid and picture). The view-mode combo shows in every mode.
    void setViewMode(int mode);

    // Empties the list, the field grid, the picture and the minutiae grid.
    void clear();
    // Lists the IDCs and selects the first, without signalling a selection.
    void setIdcs(const QStringList& idcs);
    // Selected list index, or -1.
    int selectedIndex() const;
    QString selectedIdcText() const;
    // Selects a list item without signalling.
    void selectIndex(int index);
    void showFieldGrid(const record_library::FieldGrid& grid);
    void showFieldGrid(const record_library::FieldGrid& record, const record_library::FieldGrid& names);
    // Shows the minutiae grid, or hides it when there is none.
    void showMinutiaeGrid(const record_library::MinutiaeGrid* grid);
    // Fills the combo without signalling.
    void setComboItems(const QStringList& items);
    // Sets the combo's item without signalling.
    void setComboIndex(int index);
    // The field number of the grid's current row (0 when none).
    int currentFieldNumber() const;
    // Makes the grid row of a field number current.
    void setCurrentField(int fieldNumber);

signals:
    void recordSelected(int index);
    void fieldGridClicked();
    void pictureClicked();
    void comboChanged(int index);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QTableView* makeGrid(const QString& name, GridModel* model);
    static void applyColumnWidths(QTableView* view, const GridModel* model);
    void rememberFieldWidths();
    void restoreFieldWidths();
    void fitValueColumn(bool resized);
    // The hands view's box: the page's width, down to just above the view-mode combo.
    void placeHandsArea();

    int recordType_;
    QLabel* idcLabel_ = nullptr;
    QListWidget* listBox_ = nullptr;
    QTableView* fieldGrid_ = nullptr;
    GridModel* fieldModel_ = nullptr;
    RecordPicture* picture_ = nullptr;
    QScrollArea* pictureBox_ = nullptr;  // the fingerprint pages' box around the picture
    QComboBox* comboBox_ = nullptr;
    QTableView* minutiaeGrid_ = nullptr;
    GridModel* minutiaeModel_ = nullptr;
    QDateEdit* datePicker_ = nullptr;
    HandsView* handsView_ = nullptr;
    QScrollArea* handsArea_ = nullptr;
    std::vector<int> fieldWidths_;  // the field grid's column widths before its last change
};

}  // namespace main_window
