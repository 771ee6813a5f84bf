/*
 * Repeats the block size checks with only the loader's header included: image_block_size must come
 * back empty for dimensions or depths it can't take, row_stride must round up to four bytes, and
 * allocate_image must answer with no value.
 */
#include "records/load_image.h"

#include <gtest/gtest.h>

namespace kelvane {

namespace {

TEST(ImageBlock, SizesAreCheckedBeforeAnyAllocation)
{
    struct Case {
        std::int64_t width, height;
        int bits;
        bool fits;
    };
    const Case cases[] = {
        {1, 1, 1, true},         {65535, 65535, 1, true},   {65536, 65536, 24, false},
        {0, 5, 24, false},       {5, -1, 24, false},        {0x7FFFFFFF, 1, 24, false},
        {1, 0x7FFFFFFF, 1, false}, {100, 100, 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + "x" + std::to_string(c.bits));
        EXPECT_EQ(image_block_size(54, c.width, c.height, c.bits).has_value(), c.fits);
    }
    // Strides of every depth, padded to four bytes.
    EXPECT_EQ(row_stride(1, 1), 4u);
    EXPECT_EQ(row_stride(33, 1), 8u);
    // 9 pixels of 4 bits are 36 bits, so 5 bytes, padded to 8.
    EXPECT_EQ(row_stride(9, 4), 8u);
    EXPECT_EQ(row_stride(5, 8), 8u);
    EXPECT_EQ(row_stride(5, 24), 16u);
    EXPECT_EQ(row_stride(3, 16), 8u);
    EXPECT_FALSE(allocate_image(70000, 70000, 24).has_value());
}

}  // namespace

}  // namespace kelvane
