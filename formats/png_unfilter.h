// Undoing a PNG row filter in place.
#pragma once

#include <cstdint>

namespace kelvane {

// data and prior are the row's bytes after its filter-type byte; bytes
// closer than `distance` to the row start have a = c = 0. Filter types
// above 4 leave the row as it is, like None.
void png_unfilter_row(std::uint8_t filter, std::uint8_t* data, const std::uint8_t* prior, std::uint64_t length,
                      std::uint32_t distance);

}  // namespace kelvane
