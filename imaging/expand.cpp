/*
 * Turns palette rows into blue, green, red bytes by looking up each pixel's index. t_rows_24
 * builds on this to give 24-bit rows for an image of either kind, borrowing the image's own pixels
 * where they already have that form.
 */
#include "imaging/expand.h"

#include "platform/page_block.h"

#include <cstring>

namespace kelvane {

namespace {

// Entries are four bytes apart and the fourth is skipped. The index is not checked, so the palette
// must cover every index the row holds.
void put_entry(const std::uint8_t* palette, unsigned index, std::uint8_t* out)
{
    const std::uint8_t* entry = palette + 4 * index;
    out[0] = entry[0];
    out[1] = entry[1];
    out[2] = entry[2];
}

}  // namespace

void expand_row_to_24(const std::uint8_t* palette, int bit_count, const std::uint8_t* in, std::uint64_t width,
                      std::uint8_t* out)
{
    switch (bit_count) {
    case 1:
        // The highest bit is the leftmost pixel: x = 10 reads byte 1 shifted right by 5.
        for (std::uint64_t x = 0; x < width; ++x)
            put_entry(palette, (in[x / 8] >> (7 - x % 8)) & 1u, out + 3 * x);
        break;
    case 4:
        for (std::uint64_t x = 0; x < width; ++x)
            put_entry(palette, x % 2 == 0 ? in[x / 2] >> 4 : in[x / 2] & 0x0Fu, out + 3 * x);
        break;
    case 8:
        for (std::uint64_t x = 0; x < width; ++x)
            put_entry(palette, in[x], out + 3 * x);
        break;
    case 24: std::memcpy(out, in, 3 * width); break;
    default: break;
    }
}

void expand_to_24(const t_image& image, std::uint8_t* destination, std::uint64_t destination_stride)
{
    const std::uint64_t source_stride = row_stride(image.width, image.bit_count);
    for (std::int32_t y = 0; y < image.height; ++y)
        expand_row_to_24(image.palette, image.bit_count, image.pixels + source_stride * static_cast<std::uint64_t>(y),
                         static_cast<std::uint64_t>(image.width),
                         destination + destination_stride * static_cast<std::uint64_t>(y));
}

t_rows_24::t_rows_24(const t_image& image)
{
    if (image.bit_count == 24) {
        // Borrowed, so the image's pixels must outlive the use of rows().
        rows_ = image.pixels;
        return;
    }
    const auto bytes = image_block_size(0, image.width, image.height, 24);
    if (bytes)
        copy_ = platform::PageBlock::allocate(*bytes);
    // Covers both a size that could not be computed and a failed allocation; rows_ stays null.
    if (!copy_)
        return;
    expand_to_24(image, copy_.data(), row_stride(image.width, 24));
    rows_ = copy_.data();
}

void t_rows_24::release()
{
    copy_.reset();
    rows_ = nullptr;
}

}  // namespace kelvane
