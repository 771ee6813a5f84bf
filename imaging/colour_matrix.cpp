/*
 * Converts a row in place: the AVX2 form takes a leading run of pixels and the portable loop the
 * remainder, or the whole row where the processor lacks AVX2.
 */
#include "imaging/colour_matrix.h"
#include "imaging/colour_matrix_avx2.h"

#include <algorithm>
#include <cstddef>

namespace kelvane {

void convert_colour_row_portable(const t_colour_matrix& matrix, std::uint8_t* bgr, std::int32_t pixels)
{
    // Half a unit of the result, so the shift rounds to nearest: a sum of 12288, which is 1.5,
    // becomes 16384 >> 13 = 2 instead of 1.
    constexpr std::int32_t half = 1 << (t_colour_matrix::matrix_bits - 1);
    for (std::int32_t i = 0; i < pixels; ++i) {
        std::uint8_t* pixel = bgr + 3 * static_cast<std::ptrdiff_t>(i);
        // All three samples are read before any is overwritten, since each output depends on the
        // whole pixel.
        const std::int32_t in[3] = {matrix.linear[0][pixel[2]], matrix.linear[1][pixel[1]], matrix.linear[2][pixel[0]]};
        std::int32_t out[3];
        for (int c = 0; c < 3; ++c) {
            const std::int32_t sum =
                matrix.matrix[c][0] * in[0] + matrix.matrix[c][1] * in[1] + matrix.matrix[c][2] * in[2] + half;
            out[c] = std::clamp(sum >> t_colour_matrix::matrix_bits, 0, t_colour_matrix::linear_top);
        }
        pixel[0] = matrix.encode[static_cast<std::size_t>(out[2])];
        pixel[1] = matrix.encode[static_cast<std::size_t>(out[1])];
        pixel[2] = matrix.encode[static_cast<std::size_t>(out[0])];
    }
}

void convert_colour_row(const t_colour_matrix& matrix, std::uint8_t* bgr, std::int32_t pixels)
{
    // Tested on the first call only; later rows reuse the answer.
    static const bool vector = colour_row_avx2_available();
    const std::int32_t done = vector ? convert_colour_row_avx2(matrix, bgr, pixels) : 0;
    convert_colour_row_portable(matrix, bgr + 3 * static_cast<std::ptrdiff_t>(done), pixels - done);
}

}  // namespace kelvane
