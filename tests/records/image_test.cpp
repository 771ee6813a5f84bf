/*
 * Pins the arithmetic that sizes an image block and the zeroing that a reused block needs. The
 * first test feeds image_block_size dimensions it must accept or refuse, and row_stride widths
 * that all need padding. The second dirties a whole block, gives it back, asks for the same size
 * unset, and checks that header, palette and row padding keep none of the old bytes.
 */
#include "records/image.h"

#include <gtest/gtest.h>

#include <cstring>

namespace kelvane {

namespace {

TEST(ImageBlock, SizesAreCheckedBeforeAnyAllocation)
{
    struct Case {
        std::int64_t width, height;
        int bits;
        bool fits;
    };
    // 65535 x 65535 at 1 bit takes 8192 bytes a row, about 512 MiB, and fits; 65536 x 65536 at 24
    // bits would take 12 GiB. 100 x 100 is small, so its refusal comes from the depth of 2 alone.
    const Case cases[] = {
        {1, 1, 1, true},    {65535, 65535, 1, true},    {65536, 65536, 24, false}, {0, 5, 24, false},
        {5, -1, 24, false}, {0x7FFFFFFF, 1, 24, false}, {1, 0x7FFFFFFF, 1, false}, {100, 100, 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + "x" + std::to_string(c.bits));
        EXPECT_EQ(image_block_size(54, c.width, c.height, c.bits).has_value(), c.fits);
    }
    // Strides of every depth, padded to four bytes.
    EXPECT_EQ(row_stride(1, 1), 4u);
    EXPECT_EQ(row_stride(33, 1), 8u);
    EXPECT_EQ(row_stride(9, 4), 8u);
    EXPECT_EQ(row_stride(5, 8), 8u);
    EXPECT_EQ(row_stride(5, 24), 16u);
    EXPECT_EQ(row_stride(3, 16), 8u);
    EXPECT_FALSE(allocate_image(70000, 70000, 24).has_value());
}

// A decoder that writes every pixel may take its block unset: whatever a
// kept block held, the header, palette and row padding come back zero.
TEST(ImageBlock, UnsetBlocksZeroAllButThePixels)
{
    struct Case {
        std::int32_t width;
        int bits;
        std::uint64_t pixel_bytes;  // of each row
    };
    const Case cases[] = {{5, 24, 15}, {4, 24, 12}, {6, 8, 6}, {9, 4, 5}, {33, 1, 5}};
    constexpr std::int32_t height = 3;
    platform::PageReuse reuse;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.bits));
        auto dirty = allocate_image(c.width, height, c.bits);
        ASSERT_TRUE(dirty.has_value());
        const std::uint64_t bytes = dirty->storage.size();
        // A non-zero value in every byte makes any leftover visible. The block is released while
        // reuse is still alive, so that the next request of the same size can be given this
        // memory.
        std::memset(dirty->storage.data(), 0xEE, bytes);
        dirty = std::nullopt;

        auto block = allocate_image(c.width, height, c.bits, platform::block_fill::unset);
        ASSERT_TRUE(block.has_value());
        const std::uint64_t stride = row_stride(c.width, c.bits);
        const std::uint64_t prefix = bitmap_header_size + palette_bytes(c.bits);
        ASSERT_EQ(block->storage.size(), prefix + stride * height);
        EXPECT_EQ(block->header[0], bitmap_header_size);
        EXPECT_EQ(block->header[14], c.bits);
        // Starts at 16 because the bytes before it hold the header's size, width, height, planes
        // and depth.
        for (std::uint64_t i = 16; i < prefix; ++i)
            ASSERT_EQ(block->header[i], 0) << "prefix byte " << i;
        for (std::int32_t y = 0; y < height; ++y) {
            for (std::uint64_t x = c.pixel_bytes; x < stride; ++x)
                ASSERT_EQ(block->pixels[y * stride + x], 0) << "row " << y << " byte " << x;
        }
    }
}

}  // namespace

}  // namespace kelvane
