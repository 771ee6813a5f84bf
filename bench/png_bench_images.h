// The pictures the PNG benchmarks work on, made in code: a photo-like RGB
// picture, the same reduced to a 256-colour palette, and a screenshot-like
// RGB picture of flat panels and text.
#pragma once

#include "records/image.h"

#include <cstdint>
#include <vector>

namespace kelvane {

inline constexpr int bench_width = 2000;
inline constexpr int bench_height = 1500;

// Rows top first, red, green, blue. `seed` varies the noise, so a set of
// pictures is not one file repeated.
std::vector<std::uint8_t> photo_rows(std::uint32_t seed = 1);
std::vector<std::uint8_t> screenshot_rows();
// The photo reduced to 3-3-2 bits; palette_rgb receives the 256 entries.
std::vector<std::uint8_t> palette_rows(const std::vector<std::uint8_t>& photo, std::vector<std::uint8_t>& palette_rgb);

// The same pixels as the program's bottom-up bitmap (8 bits with palette_rgb,
// else 24); the caller releases it.
t_image to_bitmap(const std::vector<std::uint8_t>& rows, bool palette, const std::vector<std::uint8_t>& palette_rgb);

}  // namespace kelvane
