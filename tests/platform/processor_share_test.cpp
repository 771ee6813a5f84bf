#include "platform/processor_share.h"
#include "tests/support/processor_share_for.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <latch>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace kelvane {

namespace {

using platform::run_in_bands;

struct Bands {
    std::mutex mutex;
    std::vector<std::pair<std::int64_t, std::int64_t>> bands;
    std::set<std::thread::id> threads;

    std::condition_variable another_thread;

    // meet: each band waits (up to ten seconds) until a second thread has
    // taken a band, so that helpers show even when the work is quick.
    void run(std::int64_t count, std::int64_t min_band, bool meet = false)
    {
        run_in_bands(count, min_band, [&](std::int64_t first, std::int64_t end) {
            std::unique_lock lock(mutex);
            bands.emplace_back(first, end);
            threads.insert(std::this_thread::get_id());
            another_thread.notify_all();
            if (meet)
                another_thread.wait_for(lock, std::chrono::seconds(10), [&] { return threads.size() > 1; });
        });
    }

    // Every item once, in bands of at least min_band but the last.
    void expect_cover(std::int64_t count, std::int64_t min_band)
    {
        std::vector<int> seen(static_cast<std::size_t>(count), 0);
        for (const auto& [first, end] : bands) {
            ASSERT_LT(first, end);
            ASSERT_LE(end, count);
            if (end != count) {
                EXPECT_GE(end - first, min_band);
            }
            for (std::int64_t i = first; i < end; ++i)
                ++seen[static_cast<std::size_t>(i)];
        }
        for (std::int64_t i = 0; i < count; ++i)
            ASSERT_EQ(seen[static_cast<std::size_t>(i)], 1) << "item " << i;
    }
};

TEST(ProcessorShare, BandsCoverEveryItemOnceWhateverTheShare)
{
    struct Case {
        int share;
        std::int64_t count;
        std::int64_t min_band;
    };
    const Case cases[] = {{1, 100, 1},    {2, 100, 1},     {4, 3000, 7},    {8, 5, 1},      {8, 5, 2}, {8, 1, 1},
                          {8, 1000, 999}, {8, 1000, 1000}, {8, 1000, 5000}, {16, 12345, 3}, {3, 64, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE("share " + std::to_string(c.share) + ", " + std::to_string(c.count) + " items, bands of " +
                     std::to_string(c.min_band));
        ProcessorShareFor share(c.share);
        Bands bands;
        bands.run(c.count, c.min_band);
        bands.expect_cover(c.count, c.min_band);
        EXPECT_LE(bands.threads.size(), static_cast<std::size_t>(c.share));
    }
}

TEST(ProcessorShare, OneProcessorKeepsTheWholeRangeOnTheCallingThread)
{
    ProcessorShareFor share(1);
    Bands bands;
    bands.run(1000, 1);
    ASSERT_EQ(bands.bands.size(), 1u);
    EXPECT_EQ(bands.bands[0], std::make_pair(std::int64_t{0}, std::int64_t{1000}));
    EXPECT_EQ(*bands.threads.begin(), std::this_thread::get_id());
}

TEST(ProcessorShare, FilesBeingConvertedLeaveOnlyTheIdleProcessors)
{
    ProcessorShareFor share(3);
    {
        // Two files on other threads hold two of the three: this caller,
        // outside any file, takes the last itself and borrows nothing.
        std::promise<void> done;
        const std::shared_future<void> finished = done.get_future().share();
        std::latch holding(2);
        auto other_file = [&] {
            platform::ProcessorClaim claim;
            holding.count_down();
            finished.wait();
        };
        std::jthread first(other_file);
        std::jthread second(other_file);
        holding.wait();
        Bands bands;
        bands.run(1000, 1);
        EXPECT_EQ(bands.threads.size(), 1u);
        done.set_value();
    }
    // Once they are done, the bands spread again, and the borrowed
    // processors came back after the previous call.
    for (int call = 0; call < 2; ++call) {
        Bands bands;
        bands.run(1000, 1, true);
        bands.expect_cover(1000, 1);
        EXPECT_GT(bands.threads.size(), 1u);
    }
}

TEST(ProcessorShare, NothingToDoCallsNothing)
{
    Bands bands;
    bands.run(0, 1);
    bands.run(-5, 1);
    EXPECT_TRUE(bands.bands.empty());
}

}  // namespace

}  // namespace kelvane
