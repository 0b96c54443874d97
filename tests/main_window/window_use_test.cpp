// What a user meets in the main window: page stepping by keyboard, the width of the field grid's
// columns as the window grows and as the Type-2 naming scheme changes.

#include "window_fixture.h"

#include <QComboBox>
#include <QHeaderView>
#include <QTest>

namespace {

// Ctrl+Tab and Ctrl+Shift+Tab move to the next or previous visible page and wrap around, skipping
// hidden tabs. The file shows pages for types 1, 2, 9 and 14 only.
TEST_F(MainWindowTest, CtrlTabWalksTheShownPagesOnly)
{
    auto window = makeWindow();
    ASSERT_TRUE(window->FileOpen1Accept(testFile("type-9-14-std.an2")));
    QTabWidget* tabs = window->pageControl();
    std::vector<int> shown;
    for (int index = 0; index < tabs->count(); ++index)
        if (tabs->isTabVisible(index))
            shown.push_back(index);
    ASSERT_EQ(visibleTypes(*window), (std::set<int>{1, 2, 9, 14}));
    for (const auto& [modifiers, direction] : {std::pair<Qt::KeyboardModifiers, int>{Qt::ControlModifier, 1},
                                               {Qt::ControlModifier | Qt::ShiftModifier, -1}}) {
        tabs->setCurrentIndex(shown.front());
        std::vector<int> visited;
        // Starting on the first visible page, one press per visible page should end back on it.
        for (std::size_t step = 0; step < shown.size(); ++step) {
            QTest::keyClick(tabs, direction > 0 ? Qt::Key_Tab : Qt::Key_Backtab, modifiers);
            ASSERT_TRUE(tabs->isTabVisible(tabs->currentIndex())) << "reached hidden page " << tabs->currentIndex();
            visited.push_back(tabs->currentIndex());
        }
        std::vector<int> expected;
        // Forward step k visits shown[k % n]; backward it visits shown[(n - k) % n]. With four
        // pages that is shown[3], [2], [1], then [0].
        for (std::size_t step = 1; step <= shown.size(); ++step)
            expected.push_back(shown[(direction > 0 ? step : shown.size() - step) % shown.size()]);
        EXPECT_EQ(visited, expected);
    }
}

// The field grid has three columns whose start widths come from the model. Only the Value column,
// index 1, grows to fill the view.
TEST_F(MainWindowTest, ValueColumnTakesTheExtraWidthAndUserWidthsSurviveTheNamingScheme)
{
    auto window = makeWindow();
    ASSERT_TRUE(window->FileOpen1Accept(testFile("type-4-slaps.an2")));
    window->resize(800, 600);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->pageControl()->setCurrentWidget(window->page(2));
    QTableView* grid = window->page(2)->fieldGrid();
    const std::vector<int> start = window->page(2)->fieldGridModel()->columnWidths();
    ASSERT_EQ(start.size(), 3u);

    // The header is at least as long as the viewport when no empty strip shows at the grid's
    // right.
    const auto filled = [grid] { return grid->horizontalHeader()->length() >= grid->viewport()->width(); };
    EXPECT_EQ(grid->columnWidth(0), start[0]);
    EXPECT_EQ(grid->columnWidth(2), start[2]);
    EXPECT_GE(grid->columnWidth(1), start[1]);
    EXPECT_TRUE(filled());

    const int value_before = grid->columnWidth(1);
    window->resize(1200, 600);
    QCoreApplication::processEvents();
    // value_before cancels out, so the new Value width is the viewport width minus the start
    // widths of columns 0 and 2.
    EXPECT_EQ(grid->columnWidth(1), value_before + grid->viewport()->width() - (start[0] + value_before + start[2]))
        << "the Value column, not Description, takes the extra width";
    EXPECT_EQ(grid->columnWidth(2), start[2]);
    EXPECT_TRUE(filled());

    // Shrinking never takes the Value column below its start width.
    window->resize(300, 600);
    QCoreApplication::processEvents();
    // At 300 wide the columns no longer fit, and the Value column falls back to its start width;
    // it does not shrink further.
    EXPECT_EQ(grid->columnWidth(1), start[1]);

    // The user's widths stay when the naming scheme changes, and when another record shows.
    window->resize(1000, 600);
    QCoreApplication::processEvents();
    // Widths the user sets on columns 0 and 2 must survive later changes.
    grid->setColumnWidth(0, 70);
    grid->setColumnWidth(2, 250);
    const int value_chosen = grid->columnWidth(1);
    QComboBox* naming = window->page(2)->comboBox();
    std::vector<int> value_widths;
    // The three naming schemes are taken in a mixed order, so a return to a scheme already seen is
    // covered as well.
    for (int mode : {0, 2, 1}) {
        naming->setCurrentIndex(mode);
        EXPECT_EQ(grid->columnWidth(0), 70) << mode;
        EXPECT_EQ(grid->columnWidth(2), 250) << mode;
        // The Value column keeps its width, or fills what a narrowed column left.
        EXPECT_GE(grid->columnWidth(1), value_chosen) << mode;
        value_widths.push_back(grid->columnWidth(1));
    }
    // The Value width is the same under every scheme: the filled width depends only on the other
    // columns.
    EXPECT_EQ(value_widths, std::vector<int>(3, value_widths.front()));
    EXPECT_TRUE(filled());
    // ListBoxClick(2) shows another record on the page, and column 2 keeps the user's 250.
    window->ListBoxClick(2);
    EXPECT_EQ(grid->columnWidth(2), 250);
}

}  // namespace
