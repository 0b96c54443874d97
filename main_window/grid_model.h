#pragma once
// A table model over one of the record library's grids: a record's field grid (Code, Value,
// Description), the Type-2 form of it (Code and Description from the naming scheme in force, Value
// from the record), or a Type-9 minutiae grid. The grid's row 0 holds the column titles and becomes
// the header; the model keeps a copy of the grid (cells are shared, not duplicated), so a page
// never points into record objects that a later parse frees. No item per cell: a Type-2 grid has
// 16384 rows.

#include "record_library/model/field_grid.h"

#include <QAbstractTableModel>

#include <optional>
#include <vector>

namespace main_window {

// Field number n is view row n - 1 (row 0 of a grid is the header). The one place that says so.
int viewRowOfField(int fieldNumber);
int fieldOfViewRow(int viewRow);

// The marks FS, GS, RS and US show as. The control pictures U+241C to U+241F are in none of the
// fonts a Linux desktop commonly has and draw as empty boxes; these are in DejaVu and the other
// common fonts: a diamond, a double bar, a small triangle and a small square.
inline constexpr char16_t kSeparatorMarks[4] = {u'\u25C6', u'\u2016', u'\u25B8', u'\u25AA'};

// How bytes of a cell show as text: UTF-8 when they are valid UTF-8, else Latin-1; the separators
// FS, GS, RS and US as kSeparatorMarks.
QString shownText(const QByteArray& bytes);

class GridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    void showFieldGrid(const record_library::FieldGrid& grid);
    // Type-2: Code and Description from `names`, Value from `record`, rows as in `record`.
    void showFieldGrid(const record_library::FieldGrid& record, const record_library::FieldGrid& names);
    void showMinutiaeGrid(const record_library::MinutiaeGrid& grid);
    void clear();

    // Rows of the grid, header row included (0 when empty).
    int gridRowCount() const;
    int gridColumnCount() const;
    // Any cell by grid row (row 0: the titles).
    QString cellText(int column, int gridRow) const;
    std::vector<int> columnWidths() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QByteArray cell(int column, int gridRow) const;

    record_library::FieldGrid fields_;
    record_library::FieldGrid names_;  // null unless the Type-2 form is shown
    std::optional<record_library::MinutiaeGrid> minutiae_;
};

}  // namespace main_window
