// The page widgets: the grid model's header row and field-number mapping, and the page signalling
// only what the user does.
#include "main_window/grid_model.h"
#include "main_window/record_page.h"
#include "window_support/plain_text.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>

#include <QComboBox>
#include <QListWidget>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

namespace {

using record_library::FieldGrid;
using record_library::GridLabels;

// Builds a grid of `rows` rows with column widths 40, 100 and 300, where row 0 stays the header
// and each row n from 1 on gets code "Cn", description "Dn" and value "Vn"; makeGrid(5), for
// example, holds fields 1 to 4.
FieldGrid makeGrid(int rows)
{
    auto labels = GridLabels::make(rows, {40, 100, 300});
    for (int row = 1; row < rows; ++row) {
        labels->codes[row] = "C" + QByteArray::number(row);
        labels->descriptions[row] = "D" + QByteArray::number(row);
    }
    FieldGrid grid(labels);
    for (int row = 1; row < rows; ++row)
        grid.setValue(row, "V" + QByteArray::number(row));
    return grid;
}

TEST(GridModel, RowZeroIsTheHeaderAndFieldNIsViewRowNMinusOne)
{
    main_window::GridModel model;
    model.showFieldGrid(makeGrid(5));
    // The grid's five rows become four view rows, because grid row 0 feeds the column headers and
    // not the body.
    EXPECT_EQ(model.rowCount(), 4);
    EXPECT_EQ(model.columnCount(), 3);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Code"));
    EXPECT_EQ(model.headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Description"));
    // Field n sits at view row n − 1, and the loop checks that viewRowOfField and fieldOfViewRow
    // undo each other for fields 1 to 4.
    for (int field = 1; field < 5; ++field) {
        const int row = main_window::viewRowOfField(field);
        EXPECT_EQ(main_window::fieldOfViewRow(row), field);
        EXPECT_EQ(model.index(row, 0).data().toString(), QStringLiteral("C%1").arg(field));
        EXPECT_EQ(model.index(row, 1).data().toString(), QStringLiteral("V%1").arg(field));
        EXPECT_EQ(model.index(row, 1).data(Qt::ToolTipRole).toString(),
                  window_support::plainToolTip(QStringLiteral("V%1").arg(field)));
    }
    // The widths given to GridLabels::make reach the model unchanged.
    EXPECT_EQ(model.columnWidths(), (std::vector<int>{40, 100, 300}));
    model.clear();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.columnCount(), 0);
}

// With a names grid, the code and description columns come from the names and the value column
// from the record.
TEST(GridModel, Type2FormTakesLabelsFromTheNamesAndValuesFromTheRecord)
{
    FieldGrid names(GridLabels::make(4, {40, 100, 300}));
    names.setCell(0, 2, "2.002");
    names.setCell(2, 2, "Image designation character");
    main_window::GridModel model;
    model.showFieldGrid(makeGrid(4), names);
    // cellText takes the column first and the grid row (the field number) second, unlike
    // index(row, column).
    EXPECT_EQ(model.cellText(0, 2), QStringLiteral("2.002"));
    EXPECT_EQ(model.cellText(1, 2), QStringLiteral("V2"));
    EXPECT_EQ(model.cellText(2, 2), QStringLiteral("Image designation character"));
}

TEST(GridModel, ShownValuesAndTextDecoding)
{
    FieldGrid grid = makeGrid(3);
    // A shown value replaces the stored one in the value column's display.
    grid.setShownValue(2, "vendor label");
    grid.setValue(1, QByteArray("M\xc3\xbcller"));
    main_window::GridModel model;
    model.showFieldGrid(grid);
    EXPECT_EQ(model.cellText(1, 2), QStringLiteral("vendor label"));
    EXPECT_EQ(model.cellText(1, 1), QString::fromUtf8("M\xc3\xbcller"));
    // The lone byte 0xFC, not valid UTF-8, yields the same text as the UTF-8 bytes above.
    EXPECT_EQ(main_window::shownText(QByteArray("M\xfcller")), QString::fromUtf8("M\xc3\xbcller"));
    // A unit separator shows as U+25AA and a record separator as U+25B8, with the digits around
    // them unchanged.
    EXPECT_EQ(main_window::shownText(QByteArray("1\x1f" "3\x1e" "2\x1f" "00")),
              QString::fromUtf8("1\u25aa" "3\u25b8" "2\u25aa" "00"));
}

// The separators inside values show as marks the default font draws, in the grid and its tool
// tips, while the bytes stay as stored.
TEST(GridModel, SeparatorMarksAreInTheDefaultFont)
{
    const QFontMetrics metrics(QApplication::font());
    // Each mark must have a glyph in the application font, and a failure names the code point in
    // hex and the font family.
    for (const char16_t mark : main_window::kSeparatorMarks)
        EXPECT_TRUE(metrics.inFont(QChar(mark))) << "U+" << std::hex << static_cast<int>(mark) << " is not in "
                                                  << QApplication::font().family().toStdString();
    FieldGrid grid = makeGrid(3);
    // Holds one of each separator from 0x1C to 0x1F, so every entry of kSeparatorMarks is
    // exercised.
    const QByteArray stored("1\x1c" "2\x1d" "3\x1e" "4\x1f" "5");
    grid.setValue(1, stored);
    main_window::GridModel model;
    model.showFieldGrid(grid);
    // kSeparatorMarks[0] to [3] stand for bytes 0x1C to 0x1F in that order.
    const QString shown = QString(QChar(u'1')) + QChar(main_window::kSeparatorMarks[0]) + u'2' +
                          QChar(main_window::kSeparatorMarks[1]) + u'3' + QChar(main_window::kSeparatorMarks[2]) +
                          u'4' + QChar(main_window::kSeparatorMarks[3]) + u'5';
    EXPECT_EQ(model.index(0, 1).data(Qt::DisplayRole).toString(), shown);
    EXPECT_EQ(model.index(0, 1).data(Qt::ToolTipRole).toString(), window_support::plainToolTip(shown));
    // The marks are made only for display, and the grid keeps its original bytes.
    EXPECT_EQ(grid.value(1), stored);
}

TEST(GridModel, MinutiaeGridWithTitles)
{
    record_library::MinutiaeGrid minutiae(1);
    minutiae.titles = {"Index number", "X coordinate", "Y coordinate", "Theta value", "Quality measure",
                       "Minutia type designation", "Ridge count data"};
    minutiae.has_titles = true;
    minutiae.column_widths = {80, 80, 80, 80, 80, 120, 600};
    // Set at column 0, row 2, this cell appears at view row 1 below, so the minutiae view also
    // turns grid row 0 into the header.
    minutiae.setCell(0, 2, "002");
    main_window::GridModel model;
    model.showMinutiaeGrid(minutiae);
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.columnCount(), 7);
    EXPECT_EQ(model.headerData(6, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Ridge count data"));
    EXPECT_EQ(model.index(1, 0).data().toString(), QStringLiteral("002"));
    EXPECT_EQ(model.columnWidths().back(), 600);
}

TEST(RecordPage, SignalsTheUsersActionsOnly)
{
    main_window::RecordPage page(10);
    QSignalSpy selected(&page, &main_window::RecordPage::recordSelected);
    QSignalSpy gridClicked(&page, &main_window::RecordPage::fieldGridClicked);
    page.setIdcs({QStringLiteral("01"), QStringLiteral("02")});
    // Selecting from code changes the selection without emitting recordSelected; only the direct
    // list change below counts.
    page.selectIndex(1);
    EXPECT_EQ(selected.count(), 0);
    EXPECT_EQ(page.selectedIdcText(), QStringLiteral("02"));
    page.listBox()->setCurrentRow(0);  // as a click does
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(selected.at(0).at(0).toInt(), 0);

    page.showFieldGrid(makeGrid(5));
    page.setCurrentField(3);
    EXPECT_EQ(page.currentFieldNumber(), 3);
    // Moving between cells with Down, Tab or Up emits nothing.
    for (Qt::Key key : {Qt::Key_Down, Qt::Key_Tab, Qt::Key_Up})
        QTest::keyClick(page.fieldGrid(), key);
    EXPECT_EQ(gridClicked.count(), 0);
    // Each of these four keys emits fieldGridClicked once, giving a count of 4.
    for (Qt::Key key : {Qt::Key_X, Qt::Key_Return, Qt::Key_Escape, Qt::Key_Space})
        QTest::keyClick(page.fieldGrid(), key);
    EXPECT_EQ(gridClicked.count(), 4);
    // The X key press did not change the stored value of field 3.
    EXPECT_EQ(page.fieldGridModel()->cellText(1, 3), QStringLiteral("V3"));

    // Clearing empties the list and the grid without another recordSelected.
    page.clear();
    EXPECT_EQ(page.listBox()->count(), 0);
    EXPECT_EQ(page.fieldGrid()->model()->rowCount(), 0);
    EXPECT_EQ(selected.count(), 1);
}

TEST(RecordPage, ControlsByType)
{
    // Records which optional controls a page of each record type is expected to have.
    struct Case { int type; bool list; bool picture; bool combo; bool minutiae; };
    // Type 1 has only the field grid, type 2 adds a list and a combo box, type 4 adds a picture as
    // well, type 9 has a list, a picture and a minutiae grid, and types 11 and 99 have a list and
    // a picture.
    for (const Case& c : {Case{1, false, false, false, false}, Case{2, true, false, true, false},
                          Case{4, true, true, true, false}, Case{9, true, true, false, true},
                          Case{11, true, true, false, false}, Case{99, true, true, false, false}}) {
        main_window::RecordPage page(c.type);
        EXPECT_EQ(page.objectName(), QStringLiteral("TabSheet%1").arg(c.type));
        EXPECT_EQ(page.fieldGrid()->objectName(), QStringLiteral("Type%1StringGrid").arg(c.type));
        EXPECT_EQ(page.listBox() != nullptr, c.list) << c.type;
        EXPECT_EQ(page.picture() != nullptr, c.picture) << c.type;
        EXPECT_EQ(page.comboBox() != nullptr, c.combo) << c.type;
        EXPECT_EQ(page.minutiaeGrid() != nullptr, c.minutiae) << c.type;
    }
    main_window::RecordPage page(4);
    QSignalSpy changed(&page, &main_window::RecordPage::comboChanged);
    page.setComboItems({QStringLiteral("a"), QStringLiteral("b")});
    // As with the list, setting the combo box from code emits nothing, while the direct change
    // below emits comboChanged once.
    page.setComboIndex(1);
    EXPECT_EQ(changed.count(), 0);
    page.comboBox()->setCurrentIndex(0);
    EXPECT_EQ(changed.count(), 1);
}

}  // namespace
