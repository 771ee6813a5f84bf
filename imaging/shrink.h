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

// How a picture is shrunk: to size by the rule (a box's height is
// box_height, or size when that is 0; a percentage is size), quickly or by
// the exact area average.
struct t_shrink_options {
    t_size_rule rule = t_size_rule::width;
    std::int32_t size = 0;
    std::int32_t box_height = 0;
    bool quick = false;
};

// The size a width × height image shrinks to; nothing when the rule would
// not make it smaller.
std::optional<t_shrink_size> shrink_target(std::int32_t width, std::int32_t height, const t_shrink_options& options);

// On success the image is replaced by a 24-bit one; on failure it stays.
bool shrink_image(t_image& image, const t_shrink_options& options);
// The same to a given target, no larger than the image on either side and
// smaller on one at least.
bool shrink_image_to(t_image& image, const t_shrink_size& target, bool quick);

}  // namespace kelvane
