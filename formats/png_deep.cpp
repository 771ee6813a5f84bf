// 16-bit RGB and RGBA rows kept whole for the colour conversion: alpha
// composited at 16 bits onto the background (each of its 8-bit samples
// × 257), as png_composite.cpp does at 8, or dropped.
#include "formats/png_reader.h"

#include <algorithm>

namespace kelvane {

namespace {

// Takes 16-bit PNG rows from decoder to output in three steps. png_start_deep decides whether the
// image qualifies, and if so allocates the sample buffer and installs store_deep as the row
// writer. store_deep then scatters each pass's pixels to their final places, and png_finish_deep
// converts the full buffer into the output block. A non-null r.deep_rows marks the path as active.
std::uint16_t big_endian(const std::uint8_t* at) { return static_cast<std::uint16_t>(at[0] << 8 | at[1]); }

// u: 6 for RGB, 8 for RGBA.
template <std::uint32_t u>
void store_deep(t_png_reader& r, const std::uint8_t* data, std::uint64_t used, std::uint32_t pass_width,
                const t_png_pass_origin& origin, std::uint32_t row)
{
    const std::uint64_t y = origin.start_row + std::uint64_t{row} * origin.row_step;
    auto* out = reinterpret_cast<std::uint16_t*>(r.deep.data()) + 3 * (y * r.width + origin.start_column);
    // A row cut short stores only its whole pixels: 20 bytes of RGB give 3.
    const auto pixels = std::min<std::uint64_t>(pass_width, used / u);
    const std::uint64_t step = 3 * std::uint64_t{origin.column_step};
    for (std::uint64_t k = 0; k < pixels; ++k) {
        const std::uint8_t* in = data + k * u;
        std::uint16_t* at = out + k * step;
        for (int c = 0; c < 3; ++c) {
            // PNG's R, G, B order is reversed here, so c = 0 is blue, read from in + 4;
            // background[c] is indexed in the same order.
            std::uint32_t value = big_endian(in + 2 * (2 - c));
            if (u == 8 && r.composite) {
                const std::uint32_t alpha = big_endian(in + 6);
                // The weights add up to 65535, so the sum is at most 65535 * 65535 and just fits
                // 32 bits.
                value = (value * alpha + r.background[c] * 257u * (65535u - alpha)) / 65535u;
            }
            at[c] = static_cast<std::uint16_t>(value);
        }
    }
}

}  // namespace

void png_read_coded_colour(t_png_reader& r, platform::File& file, std::uint32_t length)
{
    std::uint8_t data[4];
    if (length != sizeof data || !png_read_chunk_data(file, length, "cICP", data, sizeof data) || data[2] != 0)
        return;
    r.coded_colour = t_coded_colour{data[0], data[1], data[2], data[3] != 0};
}

bool png_start_deep(t_png_reader& r)
{
    // Done before the checks below, so the profile is replaced even when the deep path is not
    // taken.
    if (r.coded_colour) {
        r.extras.icc = icc_from_coded_colour(*r.coded_colour);
        r.coded_colour.reset();
    }
    if (!r.deep_allowed || r.bit_depth != 16 || (r.color_type != 2 && r.color_type != 6) ||
        (r.color_type == 2 && r.transparency_seen) || r.output_depth != 24)
        return true;
    auto rows = std::make_unique<t_deep_rows>(r.extras.icc, true);
    if (!rows->converts())
        return true;
    // Twice the bytes of the image's 24-bit rows, which fit the cap.
    r.deep = platform::PageBlock::allocate(std::uint64_t{r.width} * r.height * 6);
    if (!r.deep)
        return false;
    // Set only once the buffer exists, as png_finish_deep relies on both.
    r.deep_rows = std::move(rows);
    r.store_row = r.color_type == 2 ? store_deep<6> : store_deep<8>;
    return true;
}

void png_finish_deep(t_png_reader& r)
{
    if (!r.deep_rows)
        return;
    const auto* samples = reinterpret_cast<const std::uint16_t*>(r.deep.data());
    // The output is bottom-up: with height 4, row 0 goes to output row 3.
    for (std::uint64_t y = 0; y < r.height; ++y)
        r.deep_rows->convert(samples + 3 * y * r.width, r.block.pixels + (r.height - 1 - y) * r.output_stride,
                             static_cast<std::int32_t>(r.width));
    r.deep.reset();
    r.deep_rows.reset();
    r.extras.icc.clear();
}

}  // namespace kelvane
