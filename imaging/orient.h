// Turning and mirroring a loaded image upright by its EXIF Orientation, in
// the image's own depth.
#pragma once

#include "records/image.h"

namespace kelvane {

// Top and bottom exchanged: the rows in reverse order.
bool flip_image(t_image& image);

// The image as it is meant to be seen. False (image unchanged or partly
// turned, the caller releases it) when a block cannot be had.
bool orient_image(t_image& image, t_orientation orientation);

}  // namespace kelvane
