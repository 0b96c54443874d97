// Work off the window's thread: the event loop goes on while it runs, a progress dialog comes up
// after a second, input is dropped rather than kept for later, and what the work reports and posts
// happens on the window's thread afterwards, in the order it came.

#include "main_window/off_window_thread.h"

#include "record_library/model/library_state.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <future>
#include <stdexcept>

namespace {

bool progressShown()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (qobject_cast<QProgressDialog*>(widget) && widget->isVisible())
            return true;
    return false;
}

TEST(OffWindowThread, TheWindowGoesOnWhileTheWorkRunsAndHearsOfItAfterwards)
{
    QStringList said;
    record_library::setLibraryErrorSink([&said](const QString& text) { said.append(QStringLiteral("said ") + text); });
    QPushButton button(QStringLiteral("Insert record"));
    int clicks = 0;
    QObject::connect(&button, &QPushButton::clicked, [&clicks] { ++clicks; });
    button.show();

    std::promise<void> windowChecked;
    bool progressAfterASecond = false;
    bool progressAtOnce = true;
    QTimer::singleShot(200, [&] {
        progressAtOnce = progressShown();
        QTest::mouseClick(&button, Qt::LeftButton);
    });
    QTimer::singleShot(main_window::kProgressDelay + std::chrono::milliseconds(500), [&] {
        progressAfterASecond = progressShown();
        windowChecked.set_value();
    });
    bool workOffTheWindowThread = false;
    bool timedOut = false;
    main_window::runOffWindowThread(&button, QStringLiteral("Working ..."), [&](const main_window::PostToWindow& post) {
        workOffTheWindowThread = QThread::currentThread() != qApp->thread();
        record_library::showLibraryError(QStringLiteral("first"));
        post([&said] { said.append(QStringLiteral("posted on the ") + (QThread::currentThread() == qApp->thread()
                                                                             ? QStringLiteral("window's thread")
                                                                             : QStringLiteral("work's thread"))); });
        // The timers above fire only while the window's event loop runs.
        timedOut = windowChecked.get_future().wait_for(std::chrono::seconds(30)) != std::future_status::ready;
        record_library::showLibraryError(QStringLiteral("second"));
        said.append(QStringLiteral("work done"));
    });
    ASSERT_FALSE(timedOut);
    EXPECT_TRUE(workOffTheWindowThread);
    EXPECT_FALSE(progressAtOnce);
    EXPECT_TRUE(progressAfterASecond);
    EXPECT_FALSE(progressShown());
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(said, QStringList({QStringLiteral("work done"), QStringLiteral("said first"),
                                 QStringLiteral("posted on the window's thread"), QStringLiteral("said second")}));
    EXPECT_EQ(record_library::library().last_library_error, QStringLiteral("second"));
    // A click now reaches the button: none was kept from the work's time.
    QApplication::processEvents();
    EXPECT_EQ(clicks, 0);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);

    // An exception of the work comes back after what it reported.
    said.clear();
    EXPECT_THROW(main_window::runOffWindowThread(nullptr, QString(),
                                                 [](const main_window::PostToWindow&) {
                                                     record_library::showLibraryError(QStringLiteral("before"));
                                                     throw std::runtime_error("failed");
                                                 }),
                 std::runtime_error);
    EXPECT_EQ(said, QStringList{QStringLiteral("said before")});
    record_library::setLibraryErrorSink(nullptr);
}

}  // namespace
