/*
 * Implements the two grids of the field tables. A FieldGrid reads its Code and Description cells
 * from a shared GridLabels table and keeps only a vector of values up to the highest row written,
 * with a hash of shown texts on top; writing a label cell swaps in a private copy of the table.
 * Listings are assembled from the written values plus the table's lazily built text of empty
 * lines, which serves as the tail. A MinutiaeGrid stores each cell either as a byte range of one
 * shared source array, optionally skipping a separator byte, or as an index into its own list of
 * texts.
 */
#include "record_library/model/field_grid.h"

#include <algorithm>
#include <cstring>

namespace record_library {

// A negative row count becomes 0, and both label vectors are sized to it so that a row number
// indexes them directly.
std::shared_ptr<GridLabels> GridLabels::make(std::int32_t row_count, std::array<std::int32_t, 3> widths)
{
    auto labels = std::make_shared<GridLabels>();
    labels->row_count = row_count < 0 ? 0 : row_count;
    labels->column_widths = widths;
    labels->codes.resize(static_cast<std::size_t>(labels->row_count));
    labels->descriptions.resize(static_cast<std::size_t>(labels->row_count));
    return labels;
}

const EmptyValuesListing::Lines& EmptyValuesListing::lines(const std::vector<QByteArray>& codes) const
{
    // call_once builds the text only once per table, even across threads, and it uses the codes
    // given at the first call. Each line is the code plus three bytes, so the reserve is exact:
    // codes {"", "LEN", "IDC"} give "LEN,\r\nIDC,\r\n" and row_starts {0, 0, 6, 12}.
    std::call_once(built_, [&] {
        qsizetype size = 0;
        for (std::size_t row = 1; row < codes.size(); ++row)
            size += codes[row].size() + 3;
        lines_.text.reserve(size);
        // One entry more than there are rows, so row_starts[codes.size()] is the end; the max
        // keeps two entries even for empty codes.
        lines_.row_starts.assign(std::max<std::size_t>(codes.size(), 1) + 1, 0);
        for (std::size_t row = 1; row < codes.size(); ++row) {
            lines_.row_starts[row] = lines_.text.size();
            lines_.text += codes[row];
            lines_.text += ",\r\n";
        }
        lines_.row_starts.back() = lines_.text.size();
    });
    return lines_;
}

std::int32_t FieldGrid::columnWidth(int column) const
{
    if (!labels_ || column < 0 || column > 2)
        return 0;
    return labels_->column_widths[static_cast<std::size_t>(column)];
}

QByteArray FieldGrid::cell(int column, int row) const
{
    // A grid without labels or with row count 0 reads every cell as empty.
    if (!labels_ || row < 0 || row >= labels_->row_count || column < 0 || column > 2)
        return {};
    if (row == 0)
        return labels_->titles[static_cast<std::size_t>(column)];
    switch (column) {
    case kCodeColumn:
        return labels_->codes[static_cast<std::size_t>(row)];
    case kDescriptionColumn:
        return labels_->descriptions[static_cast<std::size_t>(row)];
    // Value cells past the stored vector read as empty.
    default:
        return static_cast<std::size_t>(row) < values_.size() ? values_[static_cast<std::size_t>(row)] : QByteArray();
    }
}

std::int32_t FieldGrid::rowOfCode(const QByteArray& name) const
{
    if (!labels_ || labels_->row_count <= 0)
        return -1;
    // Asking for the title "Code" gives row 0 before any field row is tried.
    if (labels_->titles[kCodeColumn] == name)
        return 0;
    for (std::int32_t row = 1; row < labels_->row_count; ++row) {
        if (labels_->codes[static_cast<std::size_t>(row)] == name)
            return row;
    }
    return -1;
}

FieldGrid::ListingParts FieldGrid::fieldsListingParts() const
{
    if (!labels_ || labels_->row_count <= 1)
        return {};
    const std::vector<QByteArray>& codes = labels_->codes;
    const EmptyValuesListing::Lines& empty = labels_->empty_values_listing.lines(codes);
    // Rows from `tail` on have no value: their lines are the empty listing's from that row on.
    const std::size_t tail = std::clamp<std::size_t>(values_.size(), 1, codes.size());
    // row_starts[tail] equals the bytes of code, comma and CRLF for rows 1 to tail - 1, so adding
    // the values gives the head's exact size. With row 1 "LEN" and value "96", the size is 6 + 2 =
    // 8, written as "LEN,96\r\n".
    qsizetype size = empty.row_starts[tail];
    for (std::size_t row = 1; row < tail; ++row)
        size += values_[row].size();
    ListingParts parts;
    // Left uninitialised because put writes every byte of it.
    parts.head = QByteArray(size, Qt::Uninitialized);
    char* out = parts.head.data();
    const auto put = [&out](const char* bytes, qsizetype count) {
        if (count > 0)
            std::memcpy(out, bytes, static_cast<std::size_t>(count));
        out += count;
    };
    for (std::size_t row = 1; row < tail; ++row) {
        put(codes[row].constData(), codes[row].size());
        put(",", 1);
        put(values_[row].constData(), values_[row].size());
        put("\r\n", 2);
    }
    // The tail points into the label table's text rather than copying it.
    parts.tail = QByteArrayView(empty.text).sliced(empty.row_starts[tail]);
    return parts;
}

QByteArray FieldGrid::fieldsListing() const
{
    ListingParts parts = fieldsListingParts();
    // An empty tail lets the head go out without an append.
    if (parts.tail.isEmpty())
        return std::move(parts.head);
    parts.head.append(parts.tail);
    return std::move(parts.head);
}

void FieldGrid::setCell(int column, int row, const QByteArray& text)
{
    if (!labels_ || row < 0 || row >= labels_->row_count || column < 0 || column > 2)
        return;
    if (column == kValueColumn && row > 0) {
        // Writing an empty text past the stored values changes nothing visible, since those rows
        // already read as empty, so the vector grows only for non-empty text. The first growth
        // reserves 32 slots.
        if (static_cast<std::size_t>(row) >= values_.size()) {
            if (text.isEmpty())
                return;
            if (values_.capacity() == 0)
                values_.reserve(32);
            values_.resize(static_cast<std::size_t>(row) + 1);
        }
        values_[static_cast<std::size_t>(row)] = text;
        return;
    }
    // A label cell: this grid gets its own table from now on.
    auto own = std::make_shared<GridLabels>(*labels_);
    if (row == 0)
        own->titles[static_cast<std::size_t>(column)] = text;
    else if (column == kCodeColumn)
        own->codes[static_cast<std::size_t>(row)] = text;
    else
        own->descriptions[static_cast<std::size_t>(row)] = text;
    labels_ = std::move(own);
}

void FieldGrid::setValue(int row, const QByteArray& text) { setCell(kValueColumn, row, text); }

void FieldGrid::clearValues()
{
    values_.clear();
    shown_values_.clear();
}

QByteArray FieldGrid::shownValue(int row) const
{
    // A shown text set for the row wins over the stored value.
    if (auto found = shown_values_.find(row); found != shown_values_.end())
        return found.value();
    return value(row);
}

void FieldGrid::setShownValue(int row, const QByteArray& text)
{
    // Row 0 and rows outside the grid are ignored. An empty text is stored too, and it then hides
    // the value.
    if (!labels_ || row <= 0 || row >= labels_->row_count)
        return;
    shown_values_.insert(row, text);
}

void FieldGrid::setLabels(std::shared_ptr<const GridLabels> labels)
{
    labels_ = std::move(labels);
    // Values and shown texts at or past the new row count are dropped, so no cell outside the grid
    // stays stored.
    const auto rows = static_cast<std::size_t>(rowCount());
    if (values_.size() > rows)
        values_.resize(rows);
    shown_values_.removeIf([rows](auto it) { return it.key() >= static_cast<int>(rows); });
}

QByteArray MinutiaeGrid::cell(int column, int row) const
{
    if (column < 0 || column >= kColumns || row < 0 || row >= row_count_)
        return {};
    // Titles show only when has_titles is set.
    if (row == 0)
        return has_titles ? titles[static_cast<std::size_t>(column)] : QByteArray();
    const auto index = static_cast<std::size_t>(row - 1);
    // Rows never written read as empty.
    if (index >= rows_.size())
        return {};
    const Cell& found = rows_[index][static_cast<std::size_t>(column)];
    // A size of kOwnText marks a cell that holds its own text at texts_[start].
    if (found.size == kOwnText)
        return texts_[static_cast<std::size_t>(found.start)];
    if (found.size == 0)
        return {};
    const char* bytes = source_.constData() + found.start;
    if (found.separator < 0)
        return QByteArray(bytes, found.size);
    // The separator bytes are left out, so the copy may be shorter than the reserved size.
    QByteArray joined;
    joined.reserve(found.size);
    for (qsizetype i = 0; i < found.size; ++i)
        if (bytes[i] != static_cast<char>(found.separator))
            joined.append(bytes[i]);
    return joined;
}

MinutiaeGrid::Cell* MinutiaeGrid::cellToWrite(int column, int row)
{
    // Row 0 holds the titles and is not written here. Writing row 5 of a new grid makes rows_ 5
    // long and the row count 6.
    if (column < 0 || column >= kColumns || row <= 0)
        return nullptr;
    const auto index = static_cast<std::size_t>(row - 1);
    if (index >= rows_.size())
        rows_.resize(index + 1);
    if (row >= row_count_)
        row_count_ = row + 1;
    return &rows_[index][static_cast<std::size_t>(column)];
}

void MinutiaeGrid::setCell(int column, int row, const QByteArray& text)
{
    Cell* target = cellToWrite(column, row);
    if (!target)
        return;
    // An own-text cell is overwritten in place. Any other cell gets a new slot in texts_, and its
    // old range is no longer used.
    if (target->size == kOwnText) {
        texts_[static_cast<std::size_t>(target->start)] = text;
        return;
    }
    target->start = static_cast<qsizetype>(texts_.size());
    target->size = kOwnText;
    texts_.push_back(text);
}

void MinutiaeGrid::setRange(int column, int row, qsizetype start, qsizetype size)
{
    Cell* target = cellToWrite(column, row);
    if (!target)
        return;
    // Both ends are kept inside the source: with a 10-byte source, start 8 and size 5 give bytes 8
    // and 9, and a negative size gives an empty cell.
    start = std::clamp<qsizetype>(start, 0, source_.size());
    target->start = start;
    target->size = std::clamp<qsizetype>(size, 0, source_.size() - start);
    // A range written anew drops any separator the cell had.
    target->separator = -1;
}

void MinutiaeGrid::setJoinedRange(int column, int row, qsizetype start, qsizetype size, char separator)
{
    setRange(column, row, start, size);
    // The row already exists after setRange, so this only fetches the cell. The cast keeps
    // separator in 0 to 255, apart from the -1 of a plain range.
    if (Cell* target = cellToWrite(column, row))
        target->separator = static_cast<unsigned char>(separator);
}

}  // namespace record_library
