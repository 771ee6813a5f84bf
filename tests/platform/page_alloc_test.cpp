#include "platform/page_alloc.h"

#include <gtest/gtest.h>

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

}  // namespace

}  // namespace kelvane
