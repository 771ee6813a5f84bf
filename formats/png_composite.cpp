// Compositing onto the background, with alpha a and a sample c of 8 bits
// (the high bytes of 16-bit samples, which are all the reader keeps):
//
//   result = (c × a + background × (255 − a)) / 255, truncated,
//
// so that a = 255 keeps the sample and a = 0 gives the background. A
// transparency key makes a pixel whose samples all equal it (compared
// whole, 16 bits at depth 16) the background and leaves the others.
#include "formats/png_reader.h"

#include <algorithm>

namespace kelvane {

namespace {

using t_pixel = void (*)(const t_png_reader& r, const std::uint8_t* in, std::uint8_t* out);

std::uint8_t over(unsigned sample, unsigned alpha, unsigned background)
{
    return static_cast<std::uint8_t>((sample * alpha + background * (255 - alpha)) / 255);
}

bool gray_background(const t_png_reader& r)
{
    return r.background[0] == r.background[1] && r.background[1] == r.background[2];
}

// Pixels u bytes apart in the row, out_bytes apart in the bitmap.
template <std::uint32_t u, std::uint32_t out_bytes, t_pixel pixel>
void store(t_png_reader& r, const std::uint8_t* data, std::uint64_t used, std::uint32_t pass_width,
           const t_png_pass_origin& origin, std::uint32_t row)
{
    const std::uint64_t y = origin.start_row + std::uint64_t{row} * origin.row_step;
    std::uint8_t* out =
        r.block.pixels + (r.height - 1 - y) * r.output_stride + out_bytes * std::uint64_t{origin.start_column};
    const auto pixels = std::min<std::uint64_t>(pass_width, used / u);
    const std::uint64_t step = out_bytes * std::uint64_t{origin.column_step};
    for (std::uint64_t k = 0; k < pixels; ++k)
        pixel(r, data + k * u, out + k * step);
}

// Samples s bytes apart: red, green, blue, alpha.
template <std::uint32_t s>
void rgba_over(const t_png_reader& r, const std::uint8_t* in, std::uint8_t* out)
{
    const unsigned alpha = in[3 * s];
    out[0] = over(in[2 * s], alpha, r.background[0]);
    out[1] = over(in[s], alpha, r.background[1]);
    out[2] = over(in[0], alpha, r.background[2]);
}

template <std::uint32_t s>
void gray_alpha_over_gray(const t_png_reader& r, const std::uint8_t* in, std::uint8_t* out)
{
    out[0] = over(in[0], in[s], r.background[0]);
}

template <std::uint32_t s>
void gray_alpha_over_colour(const t_png_reader& r, const std::uint8_t* in, std::uint8_t* out)
{
    for (int c = 0; c < 3; ++c)
        out[c] = over(in[0], in[s], r.background[c]);
}

template <std::uint32_t s>
unsigned sample(const std::uint8_t* in, int channel)
{
    const std::uint8_t* at = in + s * static_cast<unsigned>(channel);
    return s == 1 ? at[0] : unsigned{at[0]} << 8 | at[1];
}

template <std::uint32_t s>
void rgb_keyed(const t_png_reader& r, const std::uint8_t* in, std::uint8_t* out)
{
    if (sample<s>(in, 0) == r.transparent_key[0] && sample<s>(in, 1) == r.transparent_key[1] &&
        sample<s>(in, 2) == r.transparent_key[2]) {
        std::copy_n(r.background, 3, out);
        return;
    }
    out[0] = in[2 * s];
    out[1] = in[s];
    out[2] = in[0];
}

void gray16_keyed_gray(const t_png_reader& r, const std::uint8_t* in, std::uint8_t* out)
{
    out[0] = sample<2>(in, 0) == r.transparent_key[0] ? r.background[0] : in[0];
}

void gray16_keyed_colour(const t_png_reader& r, const std::uint8_t* in, std::uint8_t* out)
{
    if (sample<2>(in, 0) == r.transparent_key[0])
        std::copy_n(r.background, 3, out);
    else
        out[0] = out[1] = out[2] = in[0];
}

bool keyed(const t_png_reader& r) { return r.transparency_seen && r.color_type != 3; }

}  // namespace

std::uint8_t png_composite_depth(const t_png_reader& r)
{
    return (r.color_type == 4 || r.color_type == 0) && gray_background(r) ? 8 : 24;
}

t_png_store_row png_choose_composite_store(const t_png_reader& r)
{
    if (!r.composite)
        return nullptr;
    const bool wide = r.bit_depth == 16;
    const bool gray = gray_background(r);
    switch (r.color_type) {
    case 6: return wide ? store<8, 3, rgba_over<2>> : store<4, 3, rgba_over<1>>;
    case 4:
        if (gray)
            return wide ? store<4, 1, gray_alpha_over_gray<2>> : store<2, 1, gray_alpha_over_gray<1>>;
        return wide ? store<4, 3, gray_alpha_over_colour<2>> : store<2, 3, gray_alpha_over_colour<1>>;
    case 2:
        if (!keyed(r))
            return nullptr;
        return wide ? store<6, 3, rgb_keyed<2>> : store<3, 3, rgb_keyed<1>>;
    case 0:
        // Keys of up to 8 bits are a palette entry (png_composite_palette).
        if (!keyed(r) || !wide)
            return nullptr;
        return gray ? store<2, 1, gray16_keyed_gray> : store<2, 3, gray16_keyed_colour>;
    default: return nullptr;
    }
}

void png_composite_palette(t_png_reader& r)
{
    if (!r.transparency_seen || !r.block.palette || r.output_depth > 8)
        return;
    const std::uint32_t entries = 1u << r.output_depth;
    if (r.color_type == 3) {
        for (std::uint32_t i = 0; i < std::min(entries, r.transparency_entries); ++i)
            for (int c = 0; c < 3; ++c) {
                std::uint8_t& value = r.block.palette[4 * i + static_cast<std::uint32_t>(c)];
                value = over(value, r.palette_alpha[i], r.background[c]);
            }
    } else if (r.color_type == 0 && r.bit_depth <= 8 && r.transparent_key[0] < entries) {
        std::copy_n(r.background, 3, r.block.palette + 4 * std::uint32_t{r.transparent_key[0]});
    }
}

}  // namespace kelvane
