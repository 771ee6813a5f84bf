// The writer's per-row filter choice.
#pragma once

#include <cstdint>

namespace kelvane {

// rows[0] holds the raw row (byte 0 = 0, length bytes in all); rows[1..4]
// receive the Sub, Up, Average and Paeth candidates against the prior raw
// row. Each candidate scores the bytes equal to their predecessor whose value
// is near 0 (0..3 and 253..255; Sub leaves out 253); the filter type chosen
// is the highest score, ties to the lower type.
int png_choose_filter(std::uint8_t* const rows[5], const std::uint8_t* prior, std::uint64_t length,
                      std::uint32_t distance);

}  // namespace kelvane
