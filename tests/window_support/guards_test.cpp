// The guards of a long operation undo themselves on every way out.
#include "window_support/wait_cursor.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>

#include <stdexcept>
#include <vector>

namespace {

TEST(BusyGuard, DisablesForTheScopeAndEnablesOnReturnAndOnException)
{
    std::vector<bool> calls;
    auto setEnabled = [&calls](bool enabled) { calls.push_back(enabled); };
    {
        const window_support::WaitCursor wait;
        const window_support::BusyGuard busy(setEnabled);
        EXPECT_EQ(calls, std::vector<bool>{false});
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    EXPECT_EQ(calls, (std::vector<bool>{false, true}));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    calls.clear();
    EXPECT_THROW(
        {
            const window_support::WaitCursor wait;
            const window_support::BusyGuard busy(setEnabled);
            throw std::runtime_error("load failed");
        },
        std::runtime_error);
    EXPECT_EQ(calls, (std::vector<bool>{false, true}));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// A dialog's buttons named one by one: disabled for the scope, enabled again on the way out.
TEST(BusyGuard, NamedControlsAreDisabledForTheScope)
{
    QPushButton preview;
    QPushButton insert;
    {
        const window_support::BusyGuard busy{&preview, &insert};
        EXPECT_FALSE(preview.isEnabled());
        EXPECT_FALSE(insert.isEnabled());
    }
    EXPECT_TRUE(preview.isEnabled());
    EXPECT_TRUE(insert.isEnabled());
}

}  // namespace
