// Shrinking with the aspect ratio kept, to a 24-bit image.
#pragma once

#include "core/load_image.h"
#include "core/save_image.h"

// Uses shrink_size, shrink_by_height and quick_shrink. On success the image
// is replaced by a 24-bit one; on failure it stays.
bool shrink_image(t_load_image& image, const t_save_image& settings);
