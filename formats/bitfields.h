// 16- and 32-bit pixels with colour masks to 24-bit blue, green, red rows.
// Blue is taken from the lowest bits, green right above it, red above green:
//   nb = bit length of blue (at least 1), ng = of green >> nb, nr = of red >> (nb + ng)
//   blue = (v & blue) × 255 / (2^nb − 1), green = ((v & green) >> nb) × 255 / (2^ng − 1),
//   red = ((v & red) >> (nb + ng)) × 255 / (2^nr − 1), divisions truncating.
#pragma once

#include <cstdint>

namespace kelvane {

struct t_bit_masks {
    std::uint32_t red;
    std::uint32_t green;
    std::uint32_t blue;
};

inline constexpr t_bit_masks standard_masks_16{0x7C00, 0x03E0, 0x001F};
inline constexpr t_bit_masks standard_masks_32{0xFF0000, 0xFF00, 0xFF};

// Converts `rows` rows of `width` pixels. Source rows are source_stride bytes
// apart (16 bits: padded to four bytes; 32 bits: 4 × width), little-endian;
// output rows output_stride bytes apart. bit_count is 16 or 32.
void bitfields_to_rgb24(const std::uint8_t* source, std::uint64_t source_stride, int bit_count,
                        const t_bit_masks& masks, std::int32_t width, std::int32_t rows, std::uint8_t* output,
                        std::uint64_t output_stride);

}  // namespace kelvane
