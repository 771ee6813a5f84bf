// Unsharp masking against a 3 × 3 blur. With k the pixel's neighbours inside
// the image (8 inside, 5 on an edge, 3 in a corner; for a single row or
// column 2, or 1 at its ends), each byte's blur is
// Bl = ⌊(k × centre + Σ those neighbours) / 2k⌋, and the result is
// min(255, max(0, 2 × O − Bl)): O + A × (D − 127) with D = O − Bl + 127,
// amount A 1 and threshold 0. A lone pixel (k = 0) keeps its value. The
// result is 24-bit with no palette.
//
// One pass: each row's column sums (the byte above, itself and below) are
// formed once, then every pixel's window is three of them.
#include "imaging/sharpen.h"

#include "imaging/expand.h"
#include "platform/processor_share.h"

#include <vector>

namespace kelvane {

namespace {

// Sums stay below 16 × 255, so 16-bit lanes hold every step.
template <unsigned Neighbours>
std::uint8_t sharpened(std::uint16_t centre, std::uint16_t window_sum)
{
    if constexpr (Neighbours == 0) {
        return static_cast<std::uint8_t>(centre);
    } else {
        const auto blur = static_cast<std::uint16_t>(
            static_cast<std::uint16_t>((Neighbours - 1) * centre + window_sum) / (2 * Neighbours));
        const auto out = static_cast<std::int16_t>(2 * centre - blur);
        return static_cast<std::uint8_t>(out < 0 ? 0 : out > 255 ? 255 : out);
    }
}

// One row whose windows hold RowsInside rows (3 inside, 2 at the top and the
// bottom, 1 for an image one row tall).
template <unsigned RowsInside>
void sharpen_row(const std::uint8_t* centre, const std::uint16_t* column_sums, std::uint8_t* out, std::uint64_t width)
{
    if (width == 1) {
        for (unsigned c = 0; c < 3; ++c)
            out[c] = sharpened<RowsInside - 1>(centre[c], column_sums[c]);
        return;
    }
    constexpr unsigned edge = 2 * RowsInside - 1;
    constexpr unsigned inner = 3 * RowsInside - 1;
    for (unsigned c = 0; c < 3; ++c)
        out[c] = sharpened<edge>(centre[c], static_cast<std::uint16_t>(column_sums[c] + column_sums[3 + c]));
    const std::uint64_t bytes = 3 * width;
    for (std::uint64_t i = 3; i + 3 < bytes; ++i)
        out[i] = sharpened<inner>(centre[i],
                                  static_cast<std::uint16_t>(column_sums[i - 3] + column_sums[i] + column_sums[i + 3]));
    for (std::uint64_t i = bytes - 3; i < bytes; ++i)
        out[i] = sharpened<edge>(centre[i], static_cast<std::uint16_t>(column_sums[i - 3] + column_sums[i]));
}

}  // namespace

bool sharpen_image(t_image& image)
{
    if (!image.header || !image.pixels)
        return false;
    switch (image.bit_count) {
    case 1:
    case 4:
    case 8:
    case 24: break;
    default: return false;
    }
    const std::uint64_t stride = row_stride(image.width, 24);
    const auto width = static_cast<std::uint64_t>(image.width);
    const auto height = static_cast<std::uint64_t>(image.height);

    const t_rows_24 source(image);
    const std::uint8_t* work = source.rows();
    if (!work)
        return false;
    auto result = allocate_image(image.width, image.height, 24);
    if (!result)
        return false;

    // Each band of rows with column sums of its own; rows only read their
    // neighbours in the source.
    auto sharpen_rows = [&](std::int64_t first_row, std::int64_t end_row) {
        const auto first = static_cast<std::uint64_t>(first_row);
        const auto end = static_cast<std::uint64_t>(end_row);
        std::vector<std::uint16_t> column_sums(3 * width);
        for (std::uint64_t y = first; y < end; ++y) {
            const std::uint8_t* row = work + stride * y;
            const std::uint8_t* below = y > 0 ? row - stride : nullptr;
            const std::uint8_t* above = y + 1 < height ? row + stride : nullptr;
            const std::uint64_t bytes = 3 * width;
            for (std::uint64_t i = 0; i < bytes; ++i)
                column_sums[i] = row[i];
            if (below)
                for (std::uint64_t i = 0; i < bytes; ++i)
                    column_sums[i] = static_cast<std::uint16_t>(column_sums[i] + below[i]);
            if (above)
                for (std::uint64_t i = 0; i < bytes; ++i)
                    column_sums[i] = static_cast<std::uint16_t>(column_sums[i] + above[i]);
            std::uint8_t* out = result->pixels + stride * y;
            switch ((below ? 1 : 0) + (above ? 1 : 0)) {
            case 2: sharpen_row<3>(row, column_sums.data(), out, width); break;
            case 1: sharpen_row<2>(row, column_sums.data(), out, width); break;
            default: sharpen_row<1>(row, column_sums.data(), out, width); break;
            }
        }
    };
    platform::run_in_bands(static_cast<std::int64_t>(height), platform::smallest_band(stride), sharpen_rows);
    replace_image(image, std::move(*result));
    return true;
}

}  // namespace kelvane
