#include "record_library/images/picture_threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

namespace record_library::testing_support {
namespace {

// Jobs that run jobs, as a picture's decode splits its rows: every inner job runs once and no call
// waits for a helper that cannot start, however many calls are nested at once.
TEST(PictureThreadPool, JobsMayRunJobs)
{
    for (int threads : {2, 4, 8}) {
        SCOPED_TRACE(threads);
        setPictureThreadCount(threads);
        std::vector<std::atomic<int>> runs(16 * 40);
        runOnPictureThreads(16, [&](std::size_t outer) {
            runOnPictureThreads(40, [&](std::size_t inner) { ++runs[outer * 40 + inner]; });
        });
        for (const auto& count : runs)
            ASSERT_EQ(count.load(), 1);
    }
    setPictureThreadCount(0);
}

TEST(PictureThreadPool, RowBandsCoverEveryRowOnce)
{
    struct Case {
        std::int64_t width;
        std::int64_t height;
    };
    for (int threads : {1, 4}) {
        setPictureThreadCount(threads);
        for (const Case c : {Case{0, 0}, Case{1, 1}, Case{5000, 1}, Case{1, 3000}, Case{2750, 2750}, Case{4096, 97}}) {
            SCOPED_TRACE(std::to_string(threads) + " threads, " + std::to_string(c.width) + " x " +
                         std::to_string(c.height));
            std::vector<std::atomic<int>> rows(static_cast<std::size_t>(c.height));
            runInRowBands(c.width, c.height, [&](std::int64_t first, std::int64_t end) {
                ASSERT_LE(0, first);
                ASSERT_LE(first, end);
                ASSERT_LE(end, c.height);
                for (std::int64_t y = first; y < end; ++y)
                    ++rows[static_cast<std::size_t>(y)];
            });
            for (const auto& count : rows)
                ASSERT_EQ(count.load(), 1);
        }
    }
    setPictureThreadCount(0);
}

}  // namespace
}  // namespace record_library::testing_support
