// The budget of the images in flight: a file's first block charges its claim
// three times over before it is allocated, a file waits while the others use
// the budget, and a file alone is always admitted.
#include "records/image_budget.h"
#include "records/image.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace kelvane {

namespace {

using namespace std::chrono_literals;

// 100 × 100 at 24 bits: 40 + 300 × 100 bytes.
constexpr std::uint64_t block_bytes = 40 + 300 * 100;

TEST(ImageBudget, TheFirstBlockOfAFileChargesItsClaim)
{
    t_image_budget budget(10 * block_bytes);
    t_budget_claim claim(budget);
    EXPECT_EQ(claim.charged(), 0u);
    auto first = allocate_image(100, 100, 24);
    ASSERT_TRUE(first);
    EXPECT_EQ(claim.charged(), image_blocks_per_file * block_bytes);
    // The step's own blocks are within the charge.
    auto second = allocate_image(100, 100, 24);
    EXPECT_EQ(claim.charged(), image_blocks_per_file * block_bytes);
}

TEST(ImageBudget, AFileWaitsWhileOthersUseTheBudget)
{
    // Room for one file's charge, not two.
    t_image_budget budget(image_blocks_per_file * block_bytes + block_bytes);
    std::atomic<bool> first_holds{false};
    std::atomic<bool> release_first{false};
    std::atomic<bool> second_allocated{false};
    std::thread first([&] {
        t_budget_claim claim(budget);
        auto block = allocate_image(100, 100, 24);
        first_holds = true;
        while (!release_first)
            std::this_thread::sleep_for(1ms);
    });
    while (!first_holds)
        std::this_thread::sleep_for(1ms);
    std::thread second([&] {
        t_budget_claim claim(budget);
        auto block = allocate_image(100, 100, 24);
        second_allocated = true;
    });
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(second_allocated);
    release_first = true;
    first.join();
    second.join();
    EXPECT_TRUE(second_allocated);
}

TEST(ImageBudget, AFileAloneIsAdmittedWhateverItsSize)
{
    t_image_budget budget(1);
    for (int file = 0; file < 2; ++file) {
        t_budget_claim claim(budget);
        auto block = allocate_image(100, 100, 24);
        EXPECT_TRUE(block);
    }
    // Blocks of a thread without a claim (the preview, a drop) charge nothing.
    auto unclaimed = allocate_image(100, 100, 24);
    EXPECT_TRUE(unclaimed);
}

}  // namespace

}  // namespace kelvane
