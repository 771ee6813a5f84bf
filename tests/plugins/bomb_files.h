// Small files that declare large pictures, written byte by byte: each holds
// a valid header and next to no picture data after it.
#pragma once

#include <cstdint>
#include <vector>

namespace kelvane {

using t_bomb = std::vector<std::uint8_t>;

// A GIF of one frame with a transparent colour filling a width x height
// canvas: 43 bytes whatever the size.
t_bomb gif_bomb(std::uint16_t width, std::uint16_t height);
// A lossless WebP with alpha (its VP8L header only): 34 bytes.
t_bomb webp_bomb(std::uint32_t width, std::uint32_t height);
// A bare JPEG XL code stream: its size header and default image metadata.
t_bomb jxl_bomb(std::uint32_t width, std::uint32_t height);
// A progressive JPEG of three components (4:2:0) up to its first scan's
// header, then a few bytes of data: 144 bytes.
t_bomb progressive_jpeg_bomb(std::uint16_t width, std::uint16_t height);
// An AVIF whose primary image is a grid of 2 x 2 tiles declared (its ispe)
// declared_width x declared_height, its grid box saying grid_width x
// grid_height, each tile half the grid a side; the tiles share a few bytes
// that are no AV1 picture. With overlay, the primary image is an overlay
// of the four tiles on a canvas of the grid's size instead.
t_bomb avif_grid_bomb(std::uint32_t grid_width, std::uint32_t grid_height, std::uint32_t declared_width,
                      std::uint32_t declared_height, bool overlay = false);

}  // namespace kelvane
