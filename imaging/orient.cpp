// Each orientation as quarter turns and a flip of the rows:
//
//   2 mirrored     180, then flipped        6 turned left   right 90
//   3 upside down  180                      7 transversed   right 90, then flipped
//   4 flipped      flipped                  8 turned right  left 90
//   5 transposed   left 90, then flipped
#include "imaging/orient.h"

#include "imaging/rotate.h"
#include "platform/processor_share.h"

#include <cstring>
#include <utility>

namespace kelvane {

// Builds the flipped image in a new block and swaps it in at the end, so a failure leaves the
// image as it was.
bool flip_image(t_image& image)
{
    if (!image.header || !image.pixels || image.pixels < image.header + bitmap_header_size)
        return false;
    // Everything ahead of the pixels is carried over unchanged, the palette included.
    const auto prefix = static_cast<std::uint64_t>(image.pixels - image.header);
    auto block = allocate_image_block(prefix, image.width, image.height, image.bit_count);
    if (!block)
        return false;
    std::memcpy(block->header, image.header, prefix);
    // The palette pointer must be aimed into the new block, where the palette follows the header
    // directly.
    block->palette = image.palette ? block->header + bitmap_header_size : nullptr;
    const std::uint64_t stride = row_stride(image.width, image.bit_count);
    auto flip_rows = [&](std::int64_t first, std::int64_t end) {
        // Each row has its own destination, so bands can run side by side without locking: with a
        // height of 4, row 0 goes to 3 and row 1 to 2.
        for (std::int64_t row = first; row < end; ++row)
            std::memcpy(block->pixels + stride * static_cast<std::uint64_t>(image.height - 1 - row),
                        image.pixels + stride * static_cast<std::uint64_t>(row), stride);
    };
    platform::run_in_bands(image.height, platform::smallest_band(stride), flip_rows);
    // Must follow the bands, which still read the old pixels.
    replace_image(image, std::move(*block));
    return true;
}

bool orient_image(t_image& image, t_orientation orientation)
{
    switch (orientation) {
    case t_orientation::upright: return true;
    // A half turn reverses both axes and the flip restores the vertical one, leaving left and
    // right exchanged. The flip is skipped if the rotation fails.
    case t_orientation::mirrored: return rotate_image(image, rotate_pixels_180) && flip_image(image);
    case t_orientation::upside_down: return rotate_image(image, rotate_pixels_180);
    case t_orientation::flipped: return flip_image(image);
    case t_orientation::transposed: return rotate_image(image, rotate_pixels_left90) && flip_image(image);
    case t_orientation::turned_left: return rotate_image(image, rotate_pixels_right90);
    case t_orientation::transversed: return rotate_image(image, rotate_pixels_right90) && flip_image(image);
    case t_orientation::turned_right: return rotate_image(image, rotate_pixels_left90);
    }
    // A value that matches no case leaves the image alone and counts as success.
    return true;
}

}  // namespace kelvane
