// The size a picture shrinks to. The size rule fixes one side (the width,
// the height, the longer or the shorter one, or whichever a box of
// shrink_size × box_height bounds more tightly); the other side is
// R(fixed new × other / fixed old) with R(x) = ⌊x + 0.5⌋, at least 1. A
// percentage p gives each side R(side × p / 100), at least 1. A picture is
// never enlarged: a rule that would not shrink the side it fixes (or, for a
// percentage, either side) gives nothing.
#include "imaging/shrink.h"

#include <algorithm>

namespace kelvane {

namespace {

std::int32_t rounded_side(std::int32_t size, std::int32_t other, std::int32_t fixed)
{
    // A 64-bit product: the 32-bit one wraps for sides above 2^31 / 9999.
    const double exact = static_cast<double>(static_cast<std::int64_t>(size) * other) / fixed;
    const auto rounded = static_cast<std::int32_t>(exact + 0.5);
    return std::clamp(rounded, 1, other);
}

std::optional<t_shrink_size> by_width(std::int32_t width, std::int32_t height, std::int32_t size)
{
    if (size < 1 || size >= width)
        return std::nullopt;
    return t_shrink_size{size, rounded_side(size, height, width)};
}

std::optional<t_shrink_size> by_height(std::int32_t width, std::int32_t height, std::int32_t size)
{
    if (size < 1 || size >= height)
        return std::nullopt;
    return t_shrink_size{rounded_side(size, width, height), size};
}

std::int32_t scaled_side(std::int32_t side, std::int32_t percent)
{
    const std::int64_t rounded = (static_cast<std::int64_t>(side) * percent + 50) / 100;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(rounded, 1, side));
}

}  // namespace

std::optional<t_shrink_size> shrink_target(std::int32_t width, std::int32_t height, const t_shrink_options& options)
{
    const std::int32_t size = options.size;
    switch (options.rule) {
    case t_size_rule::width: return by_width(width, height, size);
    case t_size_rule::height: break;
    case t_size_rule::long_edge:
        return width >= height ? by_width(width, height, size) : by_height(width, height, size);
    case t_size_rule::short_edge:
        return width <= height ? by_width(width, height, size) : by_height(width, height, size);
    case t_size_rule::fit_box: {
        const std::int32_t box_height = options.box_height > 0 ? options.box_height : size;
        // The width bounds more tightly when size / width ≤ box_height / height.
        if (static_cast<std::int64_t>(size) * height <= static_cast<std::int64_t>(box_height) * width)
            return by_width(width, height, size);
        return by_height(width, height, box_height);
    }
    case t_size_rule::percent: {
        if (size < 1 || size >= 100)
            return std::nullopt;
        const t_shrink_size scaled{scaled_side(width, size), scaled_side(height, size)};
        if (scaled.width == width && scaled.height == height)
            return std::nullopt;
        return scaled;
    }
    }
    // The height, and any number beyond the rules, as the file has always
    // read a Vertical other than 0.
    return by_height(width, height, size);
}

}  // namespace kelvane
