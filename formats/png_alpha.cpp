// Alpha kept beside the colours: each reconstructed row is stored as
// without alpha, then its alpha samples go into the alpha block.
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

}  // namespace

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
