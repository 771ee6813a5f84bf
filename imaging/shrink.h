// Shrinking with the aspect ratio kept, to a 24-bit image.
#pragma once

#include "records/load_image.h"
#include "records/save_image.h"

namespace kelvane {

// Uses shrink_size, shrink_by_height and quick_shrink. On success the image
// is replaced by a 24-bit one; on failure it stays.
bool shrink_image(t_load_image& image, const t_save_image& settings);

}  // namespace kelvane
