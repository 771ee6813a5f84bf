/*
 * Sizes, allocates and fills picture blocks and hands them over to a t_image. A size passes
 * image_block_size before memory is requested, then image_block_over points header, palette and
 * pixels into the storage. A new block stays apart from the image until adopt_image moves it in,
 * so a failed allocation leaves the image as it was. The image's width, height and bit_count are
 * copies of header fields, so the header must be filled before record_loaded_image reads it.
 */
#include "records/image.h"

#include "records/image_budget.h"

#include <cstring>
#include <utility>

namespace kelvane {

namespace {

// Writes the low byte first whatever the host's byte order, as bitmap headers need: 40 becomes 28
// 00 00 00 in hex.
void put_u32(std::uint8_t* at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The inverse of put_u32, starting from the highest byte; the cast gives a negative height its
// sign back.
std::int32_t get_i32(const std::uint8_t* at)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | at[i];
    return static_cast<std::int32_t>(value);
}

// The prefix and the end of each row past its pixel bytes; the sizes were
// checked by image_block_size.
void zero_all_but_pixels(std::uint8_t* block, std::uint64_t prefix_bytes, std::int32_t width, std::int32_t height,
                         int bit_count)
{
    std::memset(block, 0, static_cast<std::size_t>(prefix_bytes));
    const std::uint64_t stride = row_stride(width, bit_count);
    // Five pixels of 24 bits take 15 bytes in a stride of 16, so one byte per row is cleared; ten
    // pixels of 1 bit take 2 of 4.
    const std::uint64_t pixel_bytes =
        (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(bit_count) + 7) / 8;
    if (pixel_bytes == stride)
        return;
    std::uint8_t* row = block + prefix_bytes;
    for (std::int32_t y = 0; y < height; ++y, row += stride)
        std::memset(row + pixel_bytes, 0, static_cast<std::size_t>(stride - pixel_bytes));
}

}  // namespace

std::uint64_t row_stride(std::int64_t width, int bit_count)
{
    switch (bit_count) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32: break;
    default: return 0;
    }
    // With the width held to 31 bits, width times 32 plus 31 stays far below 64 bits.
    if (width < 1 || width > 0x7FFFFFFF)
        return 0;
    // Rounds up to whole 32-bit words: width 5 at 24 bits gives (120 + 31) / 32 = 4 words, 16
    // bytes.
    return (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(bit_count) + 31) / 32 * 4;
}

std::uint32_t palette_bytes(int bit_count)
{
    return bit_count == 1 || bit_count == 4 || bit_count == 8 ? 4u << bit_count : 0u;
}

std::optional<std::uint64_t> image_block_size(std::uint64_t prefix_bytes, std::int64_t width, std::int64_t height,
                                              int bit_count)
{
    std::uint64_t stride = row_stride(width, bit_count);
    // A zero stride stands for a refused width or bit count.
    if (stride == 0 || height < 1 || height > 0x7FFFFFFF)
        return std::nullopt;
    // stride < 2^35 and height < 2^31, so the product cannot wrap.
    std::uint64_t total = stride * static_cast<std::uint64_t>(height);
    // The prefix is compared first, so that the subtraction cannot go below zero.
    if (prefix_bytes > platform::page_alloc_limit || total > platform::page_alloc_limit - prefix_bytes)
        return std::nullopt;
    return prefix_bytes + total;
}

std::optional<t_image_block> allocate_image_block(std::uint64_t prefix_bytes, std::int32_t width, std::int32_t height,
                                                  int bit_count, platform::block_fill fill)
{
    auto size = image_block_size(prefix_bytes, width, height, bit_count);
    if (!size)
        return std::nullopt;
    charge_image_budget(*size);
    auto storage = platform::PageBlock::allocate(*size, fill);
    if (!storage)
        return std::nullopt;
    if (fill == platform::block_fill::unset)
        zero_all_but_pixels(storage.data(), prefix_bytes, width, height, bit_count);
    // The palette sits right behind the 40-byte header even when the prefix is longer, so the
    // prefix must have room for both.
    return image_block_over(std::move(storage), palette_bytes(bit_count) != 0 ? bitmap_header_size : 0, prefix_bytes);
}

t_image_block image_block_over(platform::PageBlock storage, std::uint64_t palette_offset, std::uint64_t pixel_offset)
{
    t_image_block block;
    // The pointers are taken before the storage is moved away, and count on the move leaving the
    // memory at its address.
    block.header = storage.data();
    block.palette = palette_offset != 0 ? storage.data() + palette_offset : nullptr;
    block.pixels = storage.data() + pixel_offset;
    block.storage = std::move(storage);
    return block;
}

std::optional<t_image_block> allocate_image(std::int32_t width, std::int32_t height, int bit_count,
                                            platform::block_fill fill)
{
    // At 8 bits the pixels start at 40 + 1024 = 1064.
    auto block = allocate_image_block(bitmap_header_size + palette_bytes(bit_count), width, height, bit_count, fill);
    if (block)
        fill_bitmap_header(width, height, bit_count, block->header);
    return block;
}

void fill_bitmap_header(std::int32_t width, std::int32_t height, int bit_count, std::uint8_t* block)
{
    // Clearing first leaves the compression field 0, which means plain uncompressed rows.
    std::memset(block, 0, bitmap_header_size);
    put_u32(block, bitmap_header_size);
    put_u32(block + 4, static_cast<std::uint32_t>(width));
    put_u32(block + 8, static_cast<std::uint32_t>(height));
    block[12] = 1;  // biPlanes
    block[14] = static_cast<std::uint8_t>(bit_count);
    block[15] = static_cast<std::uint8_t>(bit_count >> 8);
}

void record_loaded_image(t_image& image)
{
    image.width = get_i32(image.header + 4);
    image.height = get_i32(image.header + 8);
    // The low byte is enough, as row_stride accepts no bit count above 32.
    image.bit_count = image.header[14];
}

std::optional<t_image_block> allocate_alpha_block(std::int32_t width, std::int32_t height)
{
    std::optional<t_image_block> block = allocate_image(width, height, 8);
    if (block)
        for (std::uint32_t i = 0; i < 256; ++i)
            for (std::uint32_t c = 0; c < 3; ++c)
                block->palette[4 * i + c] = static_cast<std::uint8_t>(i);
    return block;
}

// Drops any earlier alpha. The block needs a filled header, since replace_image reads the size
// from it.
void attach_alpha(t_image& image, t_image_block alpha)
{
    image.alpha = std::make_unique<t_image>();
    replace_image(*image.alpha, std::move(alpha));
}

// The pointers are cleared because they led into the storage; width, height and bit_count keep
// their old values.
void release_image(t_image& image)
{
    image.extras = t_image_extras{};
    image.alpha.reset();
    image.storage.reset();
    image.header = nullptr;
    image.palette = nullptr;
    image.pixels = nullptr;
}

void adopt_image(t_image& image, t_image_block block)
{
    // The extras belong to the file, not to the block: they stay.
    image.storage = std::move(block.storage);
    image.header = block.header;
    image.palette = block.palette;
    image.pixels = block.pixels;
}

void replace_image(t_image& image, t_image_block block)
{
    // Must come first: record_loaded_image reads through the header pointer set here.
    adopt_image(image, std::move(block));
    record_loaded_image(image);
}

}  // namespace kelvane
