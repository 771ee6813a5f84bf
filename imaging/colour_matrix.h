// An RGB matrix-and-curves conversion in integers, one row at a time:
//   linear_c = linear[c][sample_c]                       (15-bit linear light)
//   out_c    = clamp((Σ_k matrix[c][k] · linear_k + 2^12) >> 13, 0, 2^15)
//   sample_c = encode[out_c]
// for c, k over red, green, blue. The vector form gives the same bytes as
// the portable one.
#pragma once

#include <array>
#include <cstdint>

namespace kelvane {

struct t_colour_matrix {
    static constexpr int linear_bits = 15;
    static constexpr int matrix_bits = 13;
    static constexpr std::int32_t linear_top = 1 << linear_bits;
    // Keeps the three products of a row and their sum within 32 bits.
    static constexpr double row_magnitude_limit = 7.99;

    std::int32_t linear[3][256] = {};  // red, green, blue
    std::int32_t matrix[3][3] = {};  // [out][in], magnitudes of a row under the limit
    // One entry for every 15-bit value, then three that the vector form
    // reads past the last one.
    std::array<std::uint8_t, linear_top + 4> encode = {};
};

// Converts a row of `pixels` pixels (blue, green, red) in place.
void convert_colour_row(const t_colour_matrix& matrix, std::uint8_t* bgr, std::int32_t pixels);

// The same without vector instructions: the definition the vector form is
// checked against.
void convert_colour_row_portable(const t_colour_matrix& matrix, std::uint8_t* bgr, std::int32_t pixels);

}  // namespace kelvane
