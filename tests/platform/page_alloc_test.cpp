#include "platform/page_alloc.h"

#include <gtest/gtest.h>

#include <cstring>

namespace kelvane {

namespace {

TEST(PageAlloc, ZeroFilledBlocksUpToTheCap)
{
    for (std::uint64_t bytes : {std::uint64_t{1}, std::uint64_t{4095}, std::uint64_t{4096}, std::uint64_t{5u << 20}}) {
        auto* block = static_cast<unsigned char*>(platform::page_alloc(bytes));
        ASSERT_NE(block, nullptr) << bytes;
        bool zero = true;
        for (std::uint64_t i = 0; i < bytes; i += 997)
            zero = zero && block[i] == 0;
        EXPECT_TRUE(zero && block[bytes - 1] == 0);
        block[bytes - 1] = 1;  // the whole block is writable
        platform::page_free(block);
    }
    EXPECT_EQ(platform::page_alloc(0), nullptr);
    EXPECT_EQ(platform::page_alloc(platform::page_alloc_limit + 1), nullptr);
    platform::page_free(nullptr);
}

bool all_zero(const unsigned char* block, std::uint64_t bytes)
{
    for (std::uint64_t i = 0; i < bytes; ++i) {
        if (block[i] != 0)
            return false;
    }
    return true;
}

TEST(PageAlloc, KeptBlocksServeLaterRequestsAndKeepTheZeroFill)
{
    constexpr std::uint64_t photo = 5u << 20;
    {
        platform::PageReuse reuse;
        auto* first = static_cast<unsigned char*>(platform::page_alloc(photo));
        ASSERT_NE(first, nullptr);
        std::memset(first, 0xA5, photo);
        platform::page_free(first);
        const std::uint64_t kept = platform::page_kept_bytes();
        EXPECT_GT(kept, photo);

        // A small buffer does not take the photo's block.
        auto* small = static_cast<unsigned char*>(platform::page_alloc(4096));
        ASSERT_NE(small, nullptr);
        EXPECT_EQ(platform::page_kept_bytes(), kept);
        platform::page_free(small);

        // A block of about the same size does, zero-filled again.
        auto* again = static_cast<unsigned char*>(platform::page_alloc(photo - 1000));
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(again, first);
        EXPECT_TRUE(all_zero(again, photo - 1000));
        std::memset(again, 0x5A, photo - 1000);
        platform::page_free(again);

        // Unset, it comes back as it was left.
        auto* unset = static_cast<unsigned char*>(platform::page_alloc(photo - 1000, platform::block_fill::unset));
        ASSERT_EQ(unset, first);
        EXPECT_EQ(unset[0], 0x5A);
        EXPECT_EQ(unset[photo - 1001], 0x5A);
        platform::page_free(unset);
        {
            // Blocks stay kept until the last user goes.
            platform::PageReuse inner;
        }
        EXPECT_GT(platform::page_kept_bytes(), 0u);
    }
    EXPECT_EQ(platform::page_kept_bytes(), 0u);

    // After stop_keeping, what is kept still serves; what is freed goes.
    {
        platform::PageReuse reuse;
        void* kept = platform::page_alloc(photo);
        void* in_use = platform::page_alloc(photo);
        platform::page_free(kept);
        reuse.stop_keeping();
        const std::uint64_t held = platform::page_kept_bytes();
        EXPECT_GT(held, photo);
        platform::page_free(in_use);
        EXPECT_EQ(platform::page_kept_bytes(), held);
        void* again = platform::page_alloc(photo);
        EXPECT_EQ(again, kept);
        EXPECT_EQ(platform::page_kept_bytes(), 0u);
        platform::page_free(again);
        EXPECT_EQ(platform::page_kept_bytes(), 0u);
    }

    // Without a user, a freed block is returned at once.
    platform::page_free(platform::page_alloc(photo));
    EXPECT_EQ(platform::page_kept_bytes(), 0u);
}

}  // namespace

}  // namespace kelvane
