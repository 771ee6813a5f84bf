// Shrinking with the aspect ratio kept, to a 24-bit image.
#pragma once

#include "records/image.h"
#include "records/settings.h"

#include <cstdint>
#include <optional>

namespace kelvane {

struct t_shrink_size {
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// The size a width × height image shrinks to by the size rule, shrink_size
// and box_height; nothing when the rule would not make it smaller.
std::optional<t_shrink_size> shrink_target(std::int32_t width, std::int32_t height, const t_settings& settings);

// Uses the size rule, shrink_size, box_height and quick_shrink. On success the image
// is replaced by a 24-bit one; on failure it stays.
bool shrink_image(t_image& image, const t_settings& settings);

}  // namespace kelvane
