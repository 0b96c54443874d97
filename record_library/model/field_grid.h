#pragma once
// The three-column field table every record keeps: "Code", "Value", "Description", row = field
// number, row 0 the column titles. Cells are bytes.
//
// The Code and Description columns of a record type never change between its records, so they
// live in one immutable GridLabels table that every grid of the type shares (a Type-2 grid has
// 16384 rows; copying them per record would cost more than parsing the record). Only the Value
// column is per grid, and it is stored only up to the highest row written.

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace record_library {

// The listing lines "code,\r\n" of every row 1 to the last, and where each row's line begins
// (one more entry: the end). Built on first use: a Type-2 grid has 16383 such lines, and most of
// them are the same for every record of the type.
class EmptyValuesListing {
public:
    EmptyValuesListing() = default;
    // A copied label table may be changed before it is shared: its listing is built anew.
    EmptyValuesListing(const EmptyValuesListing&) {}
    EmptyValuesListing& operator=(const EmptyValuesListing&) { return *this; }

    struct Lines {
        QByteArray text;
        std::vector<qsizetype> row_starts;  // index = row; row 0 and row 1 both start at 0
    };
    const Lines& lines(const std::vector<QByteArray>& codes) const;

private:
    mutable std::once_flag built_;
    mutable Lines lines_;
};

// Codes, descriptions and column titles of one kind of field grid. Immutable once shared.
struct GridLabels {
    std::int32_t row_count = 0;
    std::array<std::int32_t, 3> column_widths{40, 100, 300};
    std::array<QByteArray, 3> titles{"Code", "Value", "Description"};
    std::vector<QByteArray> codes;         // index = row; row 0 unused (the title is in titles)
    std::vector<QByteArray> descriptions;  // index = row
    EmptyValuesListing empty_values_listing;

    // A table of row_count rows with empty labels.
    static std::shared_ptr<GridLabels> make(std::int32_t row_count, std::array<std::int32_t, 3> widths);
};

class FieldGrid {
public:
    static constexpr int kCodeColumn = 0;
    static constexpr int kValueColumn = 1;
    static constexpr int kDescriptionColumn = 2;

    FieldGrid() = default;
    explicit FieldGrid(std::shared_ptr<const GridLabels> labels) : labels_(std::move(labels)) {}

    bool isNull() const { return !labels_; }
    std::int32_t rowCount() const { return labels_ ? labels_->row_count : 0; }
    std::int32_t columnCount() const { return 3; }
    std::int32_t columnWidth(int column) const;

    // Any cell; row 0 holds the titles. Outside the grid: an empty value.
    QByteArray cell(int column, int row) const;
    QByteArray code(int row) const { return cell(kCodeColumn, row); }
    QByteArray description(int row) const { return cell(kDescriptionColumn, row); }
    // The Value cell of a field row (row 0 gives the title "Value").
    QByteArray value(int row) const { return cell(kValueColumn, row); }

    // The first row whose Code cell is name (row 0 holds the title "Code"), or -1. Compares in
    // place: a by-name query runs over all 16384 rows of a Type-2 grid.
    std::int32_t rowOfCode(const QByteArray& name) const;

    // "code,value\r\n" for every row 1 to the last (the export's and the queries' listing).
    QByteArray fieldsListing() const;
    // The same listing in two parts, head then tail: the lines up to the last value written, and
    // the lines of the empty rows after it, which are the label table's own text (valid while this
    // grid keeps its labels). A file can be written from them without joining them first.
    struct ListingParts {
        QByteArray head;
        QByteArrayView tail;
    };
    ListingParts fieldsListingParts() const;

    // Writes one cell; ignored outside the grid. Writing a label cell (column 0 or 2, or a title in
    // row 0) makes this grid's own copy of the label table first.
    void setCell(int column, int row, const QByteArray& text);
    void setValue(int row, const QByteArray& text);
    // Empties the Value cells of rows 1 to the last; the title stays.
    void clearValues();

    // What a window shows in the Value column: normally the value; a reader may show another text
    // in its place (the Type-9 vendor label) while value() keeps the bytes of the file.
    QByteArray shownValue(int row) const;
    void setShownValue(int row, const QByteArray& text);
    void clearShownValues() { shown_values_.clear(); }

    const std::shared_ptr<const GridLabels>& labels() const { return labels_; }
    // Replaces the labels (row count included); values beyond the new row count are dropped.
    void setLabels(std::shared_ptr<const GridLabels> labels);

private:
    std::shared_ptr<const GridLabels> labels_;
    std::vector<QByteArray> values_;  // index = row, up to the highest row written
    QHash<int, QByteArray> shown_values_;
};

// The seven-column minutiae table of a Type-9 record. Rows are stored only where written, so a
// declared minutiae count cannot make it allocate; the row count grows to the rows written.
// A parsed grid keeps the bytes of its field once, and most cells are ranges of them: a cell of its
// own per minutia item would cost an allocation each, more than reading the file.
class MinutiaeGrid {
public:
    static constexpr int kColumns = 7;

    MinutiaeGrid() = default;
    explicit MinutiaeGrid(std::int32_t row_count) : row_count_(row_count < 1 ? 1 : row_count) {}

    std::int32_t rowCount() const { return row_count_; }
    std::int32_t columnCount() const { return kColumns; }
    QByteArray cell(int column, int row) const;
    // Writes a cell; a row at or past the row count makes the grid grow to hold it.
    void setCell(int column, int row, const QByteArray& text);
    // Room for rows 1 to count without changing the row count.
    void reserveRows(std::int32_t count) { rows_.reserve(static_cast<std::size_t>(count < 0 ? 0 : count)); }

    // The bytes setRange refers to (shared, not copied).
    void setSource(const QByteArray& source) { source_ = source; }
    // Writes a cell as the bytes start to start + size of the source, both clamped to it; grows
    // like setCell.
    void setRange(int column, int row, qsizetype start, qsizetype size);
    // The same, leaving out every byte equal to separator: pieces joined without it.
    void setJoinedRange(int column, int row, qsizetype start, qsizetype size, char separator);

    std::array<std::int32_t, kColumns> column_widths{};
    std::array<QByteArray, kColumns> titles{};  // row 0; set only for format "S"
    bool has_titles = false;

private:
    // A range of source_ (without the bytes equal to separator when that is 0 to 255), or (size
    // kOwnText) the text at index start of texts_.
    struct Cell {
        qsizetype start = 0;
        qsizetype size = 0;
        int separator = -1;
    };
    static constexpr qsizetype kOwnText = -1;
    Cell* cellToWrite(int column, int row);

    std::int32_t row_count_ = 1;
    QByteArray source_;
    std::vector<std::array<Cell, kColumns>> rows_;  // index = row - 1
    std::vector<QByteArray> texts_;
};

}  // namespace record_library
