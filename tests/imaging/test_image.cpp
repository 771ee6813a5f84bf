/*
 * Builds images in memory for tests and reads or writes their pixels one at a time at 1, 4, 8 and
 * 24 bits. make_test_image supplies the block and header, and fill_random then writes through
 * set_pixel, while colour_of reads through get_pixel. Both pixel functions find a row by stride_of
 * from image.pixels, so x and row must lie inside the image.
 */
#include "tests/imaging/test_image.h"

#include <stdexcept>

namespace kelvane {

t_image make_test_image(std::int32_t width, std::int32_t height, int bit_count, std::uint32_t gap)
{
    auto block = allocate_image_block(bitmap_header_size + palette_bytes(bit_count) + gap, width, height, bit_count);
    if (!block)
        throw std::runtime_error("test image too large");
    // The header is filled while block still owns the memory; replace_image takes the block over
    // next.
    fill_bitmap_header(width, height, bit_count, block->header);
    t_image image;
    replace_image(image, std::move(*block));
    return image;
}

void fill_random(t_image& image, std::mt19937& random)
{
    std::uniform_int_distribution<unsigned> byte(0, 255);
    for (std::uint32_t i = 0; i < palette_bytes(image.bit_count); ++i)
        image.palette[i] = static_cast<std::uint8_t>(i % 4 == 3 ? 0 : byte(random));
    // The largest value a pixel can hold: 1, 15 or 255 for palette images, so a random value may
    // be any index of a full palette.
    const unsigned limit = image.bit_count == 24 ? 0xFFFFFFu : (1u << image.bit_count) - 1;
    std::uniform_int_distribution<unsigned> value(0, limit);
    for (std::int64_t row = 0; row < image.height; ++row)
        for (std::int64_t x = 0; x < image.width; ++x)
            set_pixel(image, x, row, value(random));
}

std::uint64_t stride_of(const t_image& image) { return row_stride(image.width, image.bit_count); }

unsigned get_pixel(const t_image& image, std::int64_t x, std::int64_t row)
{
    const std::uint8_t* line = image.pixels + stride_of(image) * static_cast<std::uint64_t>(row);
    switch (image.bit_count) {
    // The leftmost pixel is the top bit: x = 10 reads byte 1, shifted right by 5.
    case 1: return (line[x / 8] >> (7 - x % 8)) & 1u;
    case 4: return x % 2 == 0 ? line[x / 2] >> 4 : line[x / 2] & 0x0Fu;
    case 8: return line[x];
    default: return line[3 * x] | line[3 * x + 1] << 8 | line[3 * x + 2] << 16;
    }
}

void set_pixel(t_image& image, std::int64_t x, std::int64_t row, unsigned value)
{
    std::uint8_t* line = image.pixels + stride_of(image) * static_cast<std::uint64_t>(row);
    switch (image.bit_count) {
    case 1: {
        // For x = 10 the mask is 0x20 in byte 1; the other seven pixels of the byte are kept, and
        // any nonzero value sets the bit.
        const auto bit = static_cast<std::uint8_t>(0x80u >> (x % 8));
        line[x / 8] = static_cast<std::uint8_t>(value ? line[x / 8] | bit : line[x / 8] & ~bit);
        break;
    }
    case 4:
        if (x % 2 == 0)
            line[x / 2] = static_cast<std::uint8_t>((line[x / 2] & 0x0Fu) | (value << 4));
        else
            line[x / 2] = static_cast<std::uint8_t>((line[x / 2] & 0xF0u) | (value & 0x0Fu));
        break;
    case 8: line[x] = static_cast<std::uint8_t>(value); break;
    default:
        line[3 * x] = static_cast<std::uint8_t>(value);
        line[3 * x + 1] = static_cast<std::uint8_t>(value >> 8);
        line[3 * x + 2] = static_cast<std::uint8_t>(value >> 16);
    }
}

std::array<std::uint8_t, 3> colour_of(const t_image& image, std::int64_t x, std::int64_t row)
{
    const unsigned value = get_pixel(image, x, row);
    if (image.bit_count == 24)
        return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                static_cast<std::uint8_t>(value >> 16)};
    // Entries take 4 bytes, so index 5 starts at byte 20; the fourth byte is left out.
    const std::uint8_t* entry = image.palette + 4 * value;
    return {entry[0], entry[1], entry[2]};
}

t_shrink_options shrink_options_of(std::int32_t size, bool by_height, bool quick)
{
    return {.rule = by_height ? t_size_rule::height : t_size_rule::width, .size = size, .quick = quick};
}

std::vector<std::uint8_t> block_bytes(const t_image& image)
{
    // The pointer difference takes in the palette and any gap, and the stride takes in row
    // padding, so comparing two results compares those bytes too.
    const std::uint64_t size = static_cast<std::uint64_t>(image.pixels - image.header) +
                               stride_of(image) * static_cast<std::uint64_t>(image.height);
    return {image.header, image.header + size};
}

}  // namespace kelvane
