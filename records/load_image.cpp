/*
 * Computes the layout of bitmap blocks, allocates them and keeps a loaded image's fields in step
 * with its block. A block is one allocation: header, optional palette, then pixels at the prefix
 * offset, so freeing the header pointer frees everything. Sizes are validated before allocation,
 * and failure comes back as an empty optional.
 */
#include "records/load_image.h"

#include "platform/page_alloc.h"

#include <cstring>

namespace kelvane {

namespace {

void put_u32(std::uint8_t* at, std::uint32_t value)
{
    // Writes the lowest byte first by shifting, so the result doesn't depend on the machine's byte
    // order or on alignment.
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::int32_t get_i32(const std::uint8_t* at)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | at[i];
    return static_cast<std::int32_t>(value);
}

}  // namespace

std::uint64_t row_stride(std::int64_t width, int bit_count)
{
    switch (bit_count) {
    case 1: case 4: case 8: case 16: case 24: case 32: break;
    default: return 0;
    }
    if (width < 1 || width > 0x7FFFFFFF)
        return 0;
    // Rounds the row up to whole 32-bit words: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 =
    // 4 words, 16 bytes.
    return (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(bit_count) + 31) / 32 * 4;
}

std::uint32_t palette_bytes(int bit_count)
{
    // Four bytes for each of 2^bit_count colours: 8, 64 or 1024 bytes; deeper images have no
    // palette.
    return bit_count == 1 || bit_count == 4 || bit_count == 8 ? 4u << bit_count : 0u;
}

std::optional<std::uint64_t> image_block_size(std::uint64_t prefix_bytes, std::int64_t width,
                                              std::int64_t height, int bit_count)
{
    std::uint64_t stride = row_stride(width, bit_count);
    if (stride == 0 || height < 1 || height > 0x7FFFFFFF)
        return std::nullopt;
    // stride < 2^35 and height < 2^31, so the product cannot wrap.
    std::uint64_t total = stride * static_cast<std::uint64_t>(height);
    // The prefix is compared first so that the subtraction after it cannot wrap.
    if (prefix_bytes > platform::page_alloc_limit || total > platform::page_alloc_limit - prefix_bytes)
        return std::nullopt;
    return prefix_bytes + total;
}

std::optional<t_image_block> allocate_image_block(std::uint64_t prefix_bytes, std::int32_t width,
                                                  std::int32_t height, int bit_count)
{
    auto size = image_block_size(prefix_bytes, width, height, bit_count);
    if (!size)
        return std::nullopt;
    auto* block = static_cast<std::uint8_t*>(platform::page_alloc(*size));
    if (!block)
        return std::nullopt;
    t_image_block result;
    result.header = block;
    result.palette = palette_bytes(bit_count) != 0 ? block + bitmap_header_size : nullptr;
    // The caller's prefix must cover the header and any palette, or the pixels would overlap them.
    // Nothing is written here; allocate_image fills the header.
    result.pixels = block + prefix_bytes;
    return result;
}

std::optional<t_image_block> allocate_image(std::int32_t width, std::int32_t height, int bit_count)
{
    auto block = allocate_image_block(bitmap_header_size + palette_bytes(bit_count), width, height, bit_count);
    if (block)
        fill_bitmap_header(width, height, bit_count, block->header);
    return block;
}

void free_image_block(t_image_block& block)
{
    platform::page_free(block.header);
    block = t_image_block{};
}

void fill_bitmap_header(std::int32_t width, std::int32_t height, int bit_count, std::uint8_t* block)
{
    std::memset(block, 0, bitmap_header_size);
    put_u32(block, bitmap_header_size);
    put_u32(block + 4, static_cast<std::uint32_t>(width));
    put_u32(block + 8, static_cast<std::uint32_t>(height));
    block[12] = 1;  // biPlanes
    block[14] = static_cast<std::uint8_t>(bit_count);
    block[15] = static_cast<std::uint8_t>(bit_count >> 8);
}

void record_loaded_image(t_load_image& image)
{
    image.width = get_i32(image.header + 4);
    image.height = get_i32(image.header + 8);
    // The low byte of the bit count is enough, as the accepted depths end at 32.
    image.bit_count = image.header[14];
}

void release_image(t_load_image& image)
{
    image.extras = t_image_extras{};
    // The extras go even when there is no block, and a second release finds a null header and
    // stops here.
    if (!image.header)
        return;
    platform::page_free(image.header);
    image.header = nullptr;
    image.palette = nullptr;
    image.pixels = nullptr;
}

void replace_image(t_load_image& image, const t_image_block& block)
{
    // The extras belong to the file, not to the block: they stay.
    platform::page_free(image.header);
    // The image takes over the block, so the caller must not free it. Its header must already be
    // filled, because the size and depth are read back from it below.
    image.header = block.header;
    image.palette = block.palette;
    image.pixels = block.pixels;
    record_loaded_image(image);
}

}  // namespace kelvane
