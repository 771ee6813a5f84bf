/*
 * Builds a top-down, tightly packed RGB or RGBA copy of an image in one pass of the constructor.
 * Colours come through t_rows_24 as 24-bit rows, and alpha from the image's separate alpha image.
 * Members are set only after the checks, so an early return leaves width and height at 0.
 */
#include "formats/encoder_pixels.h"

#include "imaging/expand.h"

namespace kelvane {

namespace {

bool alpha_fits(const t_image& image)
{
    const t_image* alpha = image.alpha.get();
    return alpha && alpha->width == image.width && alpha->height == image.height &&
           (alpha->bit_count == 8 || alpha->bit_count == 24) && alpha->pixels;
}

}  // namespace

t_encoder_pixels::t_encoder_pixels(const t_image& image)
{
    const int bits = image.bit_count;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24)
        return;
    const bool with_alpha = image.alpha != nullptr;
    if (with_alpha && !alpha_fits(image))
        return;
    const std::uint64_t stride_24 = row_stride(image.width, 24);
    if (stride_24 == 0 || image.height < 1)
        return;
    const std::uint32_t channels = with_alpha ? 4 : 3;
    // Widened before multiplying: a width of 1,000,000,000 with 4 channels would overflow 32 bits.
    const auto bytes = image_block_size(0, std::int64_t{image.width} * channels, image.height, 8);
    if (!bytes)
        return;
    const t_rows_24 rows(image);
    if (!rows.rows())
        return;
    // Zero filling is unneeded, as the loops below write all stride() × height bytes.
    block_ = platform::PageBlock::allocate(*bytes, platform::block_fill::unset);
    if (!block_)
        return;
    width_ = static_cast<std::uint32_t>(image.width);
    height_ = static_cast<std::uint32_t>(image.height);
    channels_ = channels;
    const std::uint64_t alpha_stride = with_alpha ? row_stride(image.width, image.alpha->bit_count) : 0;
    const std::uint32_t alpha_step = with_alpha ? image.alpha->bit_count / 8u : 0;
    for (std::uint32_t y = 0; y < height_; ++y) {
        // The block holds the bottom row first.
        const std::uint32_t stored = height_ - 1 - y;
        // With height 3, output row 0 reads stored row 2.
        const std::uint8_t* in = rows.rows() + stride_24 * stored;
        std::uint8_t* out = block_.data() + stride() * y;
        for (std::uint32_t x = 0; x < width_; ++x) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
            in += 3;
            out += channels;
        }
        if (!with_alpha)
            continue;
        // Alpha is the first byte of each alpha pixel: step 1 at 8 bits, where the stored index is
        // taken without a palette lookup, and step 3 at 24 bits.
        const std::uint8_t* a = image.alpha->pixels + alpha_stride * stored;
        std::uint8_t* to = block_.data() + stride() * y + 3;
        for (std::uint32_t x = 0; x < width_; ++x, a += alpha_step, to += 4)
            *to = *a;
    }
}

}  // namespace kelvane
