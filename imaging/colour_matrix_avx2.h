// The colour matrix row in AVX2 lanes, eight pixels at a time, for the
// processors that have them.
#pragma once

#include "imaging/colour_matrix.h"

namespace kelvane {

bool colour_row_avx2_available();

// Converts a leading part of the row and returns its pixels; the rest, at
// most nine pixels, is left to the portable form. Only called when
// colour_row_avx2_available().
std::int32_t convert_colour_row_avx2(const t_colour_matrix& matrix, std::uint8_t* bgr, std::int32_t pixels);

}  // namespace kelvane
