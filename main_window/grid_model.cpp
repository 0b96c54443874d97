/*
 * Presents one record-library grid as a Qt table model: a plain field grid, a Type-2 grid whose
 * Code and Description come from a names grid, or a minutiae grid. Each show method resets the
 * model and replaces all three members, so only one form is live, and a minutiae grid wins
 * whenever it is set. The grid's row 0 feeds the horizontal header, and view row r shows grid row
 * r + 1. Cells are read as bytes and turned into display text by shownText.
 */
#include "main_window/grid_model.h"

#include "window_support/plain_text.h"

#include <QStringDecoder>

namespace main_window {

// Field 1 is view row 0, and view row 4 is field 5.
int viewRowOfField(int fieldNumber) { return fieldNumber - 1; }
int fieldOfViewRow(int viewRow) { return viewRow + 1; }

QString shownText(const QByteArray& bytes)
{
    // An invalid UTF-8 sequence falls back to Latin-1, which maps every byte to one character, so
    // some text is always shown.
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        text = QString::fromLatin1(bytes);
    for (QChar& character : text)
        if (character.unicode() >= 0x1C && character.unicode() <= 0x1F)
            character = kSeparatorMarks[character.unicode() - 0x1C];
    return text;
}

void GridModel::showFieldGrid(const record_library::FieldGrid& grid)
{
    // The reset brackets the swap so that attached views drop their old indexes and ask for rows
    // and columns again.
    beginResetModel();
    fields_ = grid;
    names_ = {};
    minutiae_.reset();
    endResetModel();
}

void GridModel::showFieldGrid(const record_library::FieldGrid& record, const record_library::FieldGrid& names)
{
    beginResetModel();
    fields_ = record;
    names_ = names;
    minutiae_.reset();
    endResetModel();
}

void GridModel::showMinutiaeGrid(const record_library::MinutiaeGrid& grid)
{
    beginResetModel();
    fields_ = {};
    names_ = {};
    minutiae_ = grid;
    endResetModel();
}

void GridModel::clear()
{
    beginResetModel();
    fields_ = {};
    names_ = {};
    minutiae_.reset();
    endResetModel();
}

// The count includes the title row, so a minutiae grid, when set, decides it before the field
// grid.
int GridModel::gridRowCount() const { return minutiae_ ? minutiae_->rowCount() : fields_.rowCount(); }

int GridModel::gridColumnCount() const
{
    if (minutiae_)
        return minutiae_->columnCount();
    // A null field grid gives no columns, as after clear or showMinutiaeGrid.
    return fields_.isNull() ? 0 : fields_.columnCount();
}

QByteArray GridModel::cell(int column, int gridRow) const
{
    using record_library::FieldGrid;
    if (minutiae_) {
        // Titles show only when the grid has them and the column lies within kColumns; otherwise
        // the cell is empty.
        if (gridRow == 0)
            return minutiae_->has_titles && column >= 0 && column < record_library::MinutiaeGrid::kColumns
                       ? minutiae_->titles[column]
                       : QByteArray();
        return minutiae_->cell(column, gridRow);
    }
    if (column == FieldGrid::kValueColumn)
        return gridRow == 0 ? fields_.cell(column, 0) : fields_.shownValue(gridRow);
    if (!names_.isNull())
        return names_.cell(column, gridRow);
    return fields_.cell(column, gridRow);
}

QString GridModel::cellText(int column, int gridRow) const { return shownText(cell(column, gridRow)); }

std::vector<int> GridModel::columnWidths() const
{
    std::vector<int> widths;
    if (minutiae_)
        widths.assign(minutiae_->column_widths.begin(), minutiae_->column_widths.end());
    else
        for (int column = 0; column < gridColumnCount(); ++column)
            widths.push_back(fields_.columnWidth(column));
    return widths;
}

int GridModel::rowCount(const QModelIndex& parent) const
{
    // The title row becomes the header and is not counted; max keeps an empty grid at 0 rows
    // instead of -1.
    return parent.isValid() ? 0 : std::max(0, gridRowCount() - 1);
}

int GridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : gridColumnCount(); }

QVariant GridModel::data(const QModelIndex& index, int role) const
{
    if ((role != Qt::DisplayRole && role != Qt::ToolTipRole) || !index.isValid())
        return {};
    // fieldOfViewRow skips the title row, so view row 0 reads grid row 1.
    const QString text = cellText(index.column(), fieldOfViewRow(index.row()));
    // The tool tip carries the whole text of a cell that its column cuts short, as it reads.
    return role == Qt::ToolTipRole ? window_support::plainToolTip(text) : text;
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    // Columns take their titles from grid row 0; rows show their field number, so section 0 shows
    // 1.
    if (orientation == Qt::Horizontal)
        return cellText(section, 0);
    return fieldOfViewRow(section);
}

}  // namespace main_window
