// Geometry shared by the PNG reader and writer: Adam7 passes, row bytes and
// the Paeth predictor.
#pragma once

#include <cstdint>
#include <cstdlib>

namespace kelvane {

struct t_png_pass_origin {
    std::uint32_t start_column, start_row, column_step, row_step;
};

inline constexpr int png_pass_count = 7;

inline constexpr t_png_pass_origin png_adam7[png_pass_count] = {
    {0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4}, {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2},
};

// Pass p's width for an image width w (and likewise its height from h).
inline std::uint32_t png_pass_width(int pass, std::uint32_t w)
{
    static constexpr std::uint32_t add[] = {7, 3, 3, 1, 1, 0, 0};
    static constexpr std::uint32_t shift[] = {3, 3, 2, 2, 1, 1, 0};
    return static_cast<std::uint32_t>((std::uint64_t{w} + add[pass]) >> shift[pass]);
}

inline std::uint32_t png_pass_height(int pass, std::uint32_t h)
{
    static constexpr std::uint32_t add[] = {7, 7, 3, 3, 1, 1, 0};
    static constexpr std::uint32_t shift[] = {3, 3, 3, 2, 2, 1, 1};
    return static_cast<std::uint32_t>((std::uint64_t{h} + add[pass]) >> shift[pass]);
}

// Bytes of a row of `width` pixels of `bits_per_pixel` bits, without the
// filter-type byte.
inline std::uint64_t png_row_bytes(std::uint32_t width, std::uint32_t bits_per_pixel)
{
    return (std::uint64_t{width} * bits_per_pixel + 7) / 8;
}

// P(a, b, c): the neighbour closest to a + b − c, ties to a, then b.
inline std::uint8_t png_paeth(int a, int b, int c)
{
    int pa = std::abs(b - c);
    int pb = std::abs(a - c);
    int pc = std::abs(a + b - 2 * c);
    if (pa <= pb && pa <= pc)
        return static_cast<std::uint8_t>(a);
    return static_cast<std::uint8_t>(pb <= pc ? b : c);
}

}  // namespace kelvane
