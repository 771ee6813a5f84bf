// Rotation by quarter turns in the image's own depth (1, 4, 8, 24 bits).
#pragma once

#include "records/image.h"

namespace kelvane {

// Writes the source's pixels turned into the destination block, which has
// the turned width and height and the source's depth.
using t_rotate_pixels = void (*)(const t_image& source, const t_image_block& destination);

void rotate_pixels_left90(const t_image& source, const t_image_block& destination);
void rotate_pixels_180(const t_image& source, const t_image_block& destination);
void rotate_pixels_right90(const t_image& source, const t_image_block& destination);

// The rotation wrapper: a new block with everything before the pixels copied
// from the old one, the header's dimensions set, the pixels turned; the old
// block released. False (image unchanged) when the block cannot be had.
bool rotate_image(t_image& image, t_rotate_pixels rotate_pixels);

}  // namespace kelvane
