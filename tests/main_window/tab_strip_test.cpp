// The tab strip of the main window at its default size, used as a user would: every present
// record type's page is reached with the mouse (on its tab or through the scroll arrows), and the
// arrow keys on the strip step through the present pages only.

#include "merged_transaction.h"
#include "window_fixture.h"

#include <QTabBar>
#include <QTest>
#include <QToolButton>

#include <vector>

namespace {

class TabStripTest : public MainWindowTest {
public:
    // Types 1, 2, 10, 14 and 17 from three reference files.
    QString manyTypesFile()
    {
        const QByteArray bytes = merged_transaction::merge({{testFile("type-10-branded-tattoo-mark.an2"), {2, 10}},
                                                            {testFile("type-14-tip-eji-wsq.an2"), {14}},
                                                            {testFile("type-17-iris.an2"), {17}}});
        const QString name = tempFile("types-1-2-10-14-17.an2");
        QFile file(name);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return {};
        return name;
    }
    std::unique_ptr<main_window::MainNISTForm> shownWithManyTypes()
    {
        auto window = makeWindow();
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            return nullptr;
        if (!window->FileOpen1Accept(manyTypesFile()))
            return nullptr;
        QApplication::processEvents();
        return window;
    }
    static QTabBar* strip(const main_window::MainNISTForm& window) { return window.pageControl()->tabBar(); }

    // Clicks the type's tab where it can be seen, or else the scroll arrow towards it; true once
    // its page is current.
    static bool reachByMouse(main_window::MainNISTForm& window, int recordType)
    {
        QTabWidget* tabs = window.pageControl();
        QTabBar* bar = strip(window);
        for (int click = 0; click < 40; ++click) {
            const int index = tabs->indexOf(window.page(recordType));
            if (index < 0 || !tabs->isTabVisible(index))
                return false;
            const QRect tab = bar->tabRect(index).intersected(bar->rect());
            QPoint target;
            for (int x = tab.left(); x <= tab.right() && target.isNull(); ++x) {
                const QPoint point(x, tab.center().y());
                if (!bar->childAt(point))  // not under a scroll arrow
                    target = point;
            }
            if (!target.isNull()) {
                QTest::mouseClick(bar, Qt::LeftButton, {}, target);
                return tabs->currentWidget() == window.page(recordType);
            }
            const bool towardsEnd = bar->tabRect(index).left() >= bar->width() / 2;
            auto* arrow = bar->findChild<QToolButton*>(towardsEnd ? "ScrollRightButton" : "ScrollLeftButton");
            if (!arrow || !arrow->isVisible() || !arrow->isEnabled())
                return false;
            QTest::mouseClick(arrow, Qt::LeftButton);
        }
        return false;
    }
};

TEST_F(TabStripTest, EveryPresentTypeIsReachedByMouseAtTheDefaultSize)
{
    auto window = shownWithManyTypes();
    ASSERT_TRUE(window);
    ASSERT_EQ(window->width(), 792);
    ASSERT_EQ(visibleTypes(*window), (std::set<int>{1, 2, 10, 14, 17}));
    // Forth to the last tab and back to the first, so that both arrows are needed where the
    // strip is too narrow.
    for (const int recordType : {1, 2, 10, 14, 17, 14, 10, 2, 1, 17, 1})
        EXPECT_TRUE(reachByMouse(*window, recordType)) << "Type-" << recordType << " page not reached";
}

TEST_F(TabStripTest, ArrowKeysStepThroughThePresentPagesOnly)
{
    auto window = shownWithManyTypes();
    ASSERT_TRUE(window);
    QTabWidget* tabs = window->pageControl();
    QTabBar* bar = strip(*window);
    tabs->setCurrentWidget(window->page(1));
    bar->setFocus();
    const std::vector<int> present{1, 2, 10, 14, 17};
    std::vector<int> visited{activeType(*window)};
    for (std::size_t step = 0; step < present.size(); ++step) {  // one more than needed: the last stays
        QTest::keyClick(bar, Qt::Key_Right);
        ASSERT_TRUE(tabs->isTabVisible(tabs->currentIndex())) << "a page without a visible tab";
        if (activeType(*window) != visited.back())
            visited.push_back(activeType(*window));
    }
    EXPECT_EQ(visited, present);
    std::vector<int> back{activeType(*window)};
    for (std::size_t step = 0; step < present.size(); ++step) {
        QTest::keyClick(bar, Qt::Key_Left);
        ASSERT_TRUE(tabs->isTabVisible(tabs->currentIndex())) << "a page without a visible tab";
        if (activeType(*window) != back.back())
            back.push_back(activeType(*window));
    }
    EXPECT_EQ(back, std::vector<int>(present.rbegin(), present.rend()));
}

TEST_F(TabStripTest, TheMergedFileHoldsEveryRecordOfItsSources)
{
    auto window = makeWindow();
    ASSERT_TRUE(window->FileOpen1Accept(manyTypesFile()));
    EXPECT_EQ(listItems(*window, 10), (QStringList{"01", "02"}));
    EXPECT_EQ(listItems(*window, 14).size(), 5);
    EXPECT_EQ(listItems(*window, 17), QStringList{"01"});
    EXPECT_TRUE(messages.shown.empty());
}

}  // namespace
