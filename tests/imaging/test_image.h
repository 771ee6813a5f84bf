// Images made in code for the image step tests, with plain pixel access in
// memory coordinates (row 0 is the bottom row).
#pragma once

#include "records/image.h"
#include "imaging/shrink.h"

#include <array>
#include <cstdint>
#include <random>
#include <vector>

namespace kelvane {

// A zero-filled image with `gap` bytes between the palette and the pixels.
t_image make_test_image(std::int32_t width, std::int32_t height, int bit_count, std::uint32_t gap = 0);

// Random palette and pixels; fill bits and bytes stay 0.
void fill_random(t_image& image, std::mt19937& random);

std::uint64_t stride_of(const t_image& image);
// Palette index (1, 4, 8 bits) or blue | green << 8 | red << 16 (24 bits).
unsigned get_pixel(const t_image& image, std::int64_t x, std::int64_t row);
void set_pixel(t_image& image, std::int64_t x, std::int64_t row, unsigned value);
// Blue, green, red of a pixel, through the palette for palette images.
std::array<std::uint8_t, 3> colour_of(const t_image& image, std::int64_t x, std::int64_t row);

// Shrinking on, to `size` wide (or high), exactly or quickly.
t_shrink_options shrink_options_of(std::int32_t size, bool by_height, bool quick);

// Everything from the header to the end of the last row.
std::vector<std::uint8_t> block_bytes(const t_image& image);

}  // namespace kelvane
