// Alpha kept beside the colours: each reconstructed row is stored as
// without alpha, then its alpha samples go into the alpha block; or, for a
// tRNS chunk, the alpha of each pixel once the picture is read.
#include "formats/png_reader.h"

#include <algorithm>

namespace kelvane {

namespace {

// Pixels of u bytes whose alpha (or its high byte) is at byte `at`.
template <std::uint32_t u, std::uint32_t at>
void store_with_alpha(t_png_reader& r, const std::uint8_t* data, std::uint64_t used, std::uint32_t pass_width,
                      const t_png_pass_origin& origin, std::uint32_t row)
{
    r.colour_store(r, data, used, pass_width, origin, row);
    const std::uint64_t y = origin.start_row + std::uint64_t{row} * origin.row_step;
    const std::uint64_t stride = row_stride(r.width, 8);
    std::uint8_t* out = r.alpha_block.pixels + (r.height - 1 - y) * stride + origin.start_column;
    const auto pixels = std::min<std::uint64_t>(pass_width, used / u);
    for (std::uint64_t k = 0; k < pixels; ++k)
        out[k * origin.column_step] = data[k * u + at];
}

// The alpha tRNS gives the stored pixel: by palette index (the file's
// palette, or the gray ramp of a gray file with its key), or by the colour
// of 24-bit pixels against an 8-bit key.
std::uint8_t keyed_alpha(const t_png_reader& r, const std::uint8_t* row, std::uint64_t x)
{
    if (r.output_depth == 24) {
        const std::uint8_t* p = row + 3 * x;
        const bool key = p[2] == r.transparent_key[0] && p[1] == r.transparent_key[1] && p[0] == r.transparent_key[2];
        return key ? 0 : 255;
    }
    const std::uint32_t bits = r.output_depth;
    const std::uint64_t bit = x * bits;
    const std::uint32_t index = (row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
    if (r.color_type == 3)
        return index < r.transparency_entries ? r.palette_alpha[index] : 255;
    return index == r.transparent_key[0] ? 0 : 255;
}

// Whether the pixels as stored still tell the key: 16-bit samples were cut
// to 8 bits, so a key of 16 bits no longer can.
bool key_is_stored(const t_png_reader& r)
{
    switch (r.color_type) {
    case 3: return r.output_depth <= 8;
    case 0: return r.bit_depth <= 8 && r.output_depth <= 8;
    case 2: return r.bit_depth == 8 && r.output_depth == 24;
    default: return false;
    }
}

}  // namespace

bool png_alpha_from_transparency(t_png_reader& r)
{
    if (!r.keep_alpha || r.composite || !r.transparency_seen || r.alpha_block || !key_is_stored(r))
        return true;
    auto alpha = allocate_alpha_block(static_cast<std::int32_t>(r.width), static_cast<std::int32_t>(r.height));
    if (!alpha)
        return false;
    const std::uint64_t stride = row_stride(r.width, static_cast<int>(r.output_depth));
    const std::uint64_t alpha_stride = row_stride(r.width, 8);
    bool opaque = true;
    for (std::uint64_t y = 0; y < r.height; ++y)
        for (std::uint64_t x = 0; x < r.width; ++x) {
            const std::uint8_t a = keyed_alpha(r, r.block.pixels + y * stride, x);
            alpha->pixels[y * alpha_stride + x] = a;
            opaque = opaque && a == 255;
        }
    if (!opaque)
        r.alpha_block = std::move(*alpha);
    return true;
}

t_png_store_row png_choose_alpha_store(const t_png_reader& r)
{
    if (!r.keep_alpha || r.composite)
        return nullptr;
    const bool wide = r.bit_depth == 16;
    switch (r.color_type) {
    case 6: return wide ? store_with_alpha<8, 6> : store_with_alpha<4, 3>;
    case 4: return wide ? store_with_alpha<4, 2> : store_with_alpha<2, 1>;
    default: return nullptr;
    }
}

}  // namespace kelvane
