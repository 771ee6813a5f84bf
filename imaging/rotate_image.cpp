// The rotation wrapper: a new block of P + new stride × new height bytes,
// where P is everything before the old pixels (header, palette, any gap),
// copied unchanged; the header then rewritten with the turned size and the
// same depth; the pixels turned by the direction routine.
#include "imaging/rotate.h"

#include <cstring>

namespace kelvane {

bool rotate_image(t_image& image, t_rotate_pixels rotate_pixels)
{
    if (!rotate_pixels || !image.header || !image.pixels)
        return false;
    switch (image.bit_count) {
    case 1:
    case 4:
    case 8:
    case 24: break;
    default: return false;
    }
    if (image.pixels < image.header + bitmap_header_size)
        return false;
    const bool quarter_turn = rotate_pixels != rotate_pixels_180;
    const std::int32_t new_width = quarter_turn ? image.height : image.width;
    const std::int32_t new_height = quarter_turn ? image.width : image.height;
    const auto prefix = static_cast<std::uint64_t>(image.pixels - image.header);

    auto block = allocate_image_block(prefix, new_width, new_height, image.bit_count);
    if (!block)
        return false;
    std::memcpy(block->header, image.header, prefix);
    fill_bitmap_header(new_width, new_height, image.bit_count, block->header);
    // A turned image keeps its palette where every block has it, whatever the depth.
    block->palette = block->header + bitmap_header_size;
    rotate_pixels(image, *block);
    replace_image(image, std::move(*block));
    return true;
}

}  // namespace kelvane
