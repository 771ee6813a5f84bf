// The picture as the encoders of WebP, AVIF and JPEG XL take it: rows from
// the top, red, green, blue, and alpha when the image carries it.
#pragma once

#include "platform/page_block.h"
#include "records/image.h"

#include <cstdint>

namespace kelvane {

class t_encoder_pixels {
public:
    // Empty (data() null) when the image is none of 1, 4, 8, 24 bits, its
    // alpha is not of its size, or the copy cannot be had.
    explicit t_encoder_pixels(const t_image& image);

    const std::uint8_t* data() const { return block_.data(); }
    std::uint32_t width() const { return width_; }
    std::uint32_t height() const { return height_; }
    std::uint32_t channels() const { return channels_; }  // 3, or 4 with alpha
    std::uint64_t stride() const { return std::uint64_t{width_} * channels_; }

private:
    platform::PageBlock block_;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    std::uint32_t channels_ = 3;
};

}  // namespace kelvane
