#include "formats/bitfields.h"

namespace kelvane {

namespace {

int bit_length(std::uint64_t value)
{
    int length = 0;
    for (; value != 0; value >>= 1)
        ++length;
    return length;
}

// One colour field. In 64 bits a field reaching bit 31 neither overflows
// 2^n − 1 nor the product with 255; since (v & mask) >> shift < 2^bits the
// result never exceeds 255, and for fields up to 24 bits it equals the
// 32-bit result.
struct t_field {
    std::uint64_t mask;
    int shift;
    std::uint64_t divisor;

    std::uint8_t scale(std::uint32_t v) const
    {
        return static_cast<std::uint8_t>(((v & mask) >> shift) * 255 / divisor);
    }
};

t_field make_field(std::uint32_t mask, int shift, int& bits)
{
    bits = bit_length(static_cast<std::uint64_t>(mask) >> shift);
    if (bits < 1)
        bits = 1;
    return {mask, shift, (std::uint64_t{1} << bits) - 1};
}

}  // namespace

void bitfields_to_rgb24(const std::uint8_t* source, std::uint64_t source_stride, int bit_count,
                        const t_bit_masks& masks, std::int32_t width, std::int32_t rows, std::uint8_t* output,
                        std::uint64_t output_stride)
{
    int nb = 0;
    int ng = 0;
    int nr = 0;
    // nb <= 32 and ng <= 32 − nb or 1, so every shift stays below 64.
    const t_field blue = make_field(masks.blue, 0, nb);
    const t_field green = make_field(masks.green, nb, ng);
    const t_field red = make_field(masks.red, nb + ng, nr);
    const int pixel_bytes = bit_count / 8;

    for (std::int32_t row = 0; row < rows; ++row) {
        const std::uint8_t* in = source + static_cast<std::uint64_t>(row) * source_stride;
        std::uint8_t* out = output + static_cast<std::uint64_t>(row) * output_stride;
        for (std::int32_t x = 0; x < width; ++x, in += pixel_bytes, out += 3) {
            std::uint32_t v = static_cast<std::uint32_t>(in[0]) | static_cast<std::uint32_t>(in[1]) << 8;
            if (pixel_bytes == 4)
                v |= static_cast<std::uint32_t>(in[2]) << 16 | static_cast<std::uint32_t>(in[3]) << 24;
            out[0] = blue.scale(v);
            out[1] = green.scale(v);
            out[2] = red.scale(v);
        }
    }
}

}  // namespace kelvane
