/*
 * Sets the pixels a header declares against an allowance worked out from the file's byte count.
 */
#include "records/declared_pixels.h"

#include <algorithm>
#include <cstdint>

namespace kelvane {

bool declares_too_many_pixels(const t_load_options& options, std::uint64_t width, std::uint64_t height,
                              std::uint64_t frames)
{
    if (options.pixels_per_byte <= 0 || width == 0 || height == 0)
        return false;
    const std::uint64_t per_byte = static_cast<std::uint64_t>(options.pixels_per_byte);
    // An allowance too big for 64 bits refuses nothing.
    if (options.file_bytes > UINT64_MAX / per_byte)
        return false;
    const std::uint64_t most = std::max(pixels_never_too_many, options.file_bytes * per_byte);
    // Compared through division, so that no product wraps.
    if (width > most / height)
        return true;
    // The frames share the allowance: of 16777216 pixels, ten frames may have 1677721 each. Zero
    // frames count as one.
    return width * height > most / std::max<std::uint64_t>(frames, 1);
}

}  // namespace kelvane
