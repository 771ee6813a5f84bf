// Sharpening against a 3 × 3 blur, to a 24-bit image.
#pragma once

#include "records/image.h"

namespace kelvane {

// On success the image is replaced by a 24-bit one; on failure it stays.
bool sharpen_image(t_image& image);

}  // namespace kelvane
