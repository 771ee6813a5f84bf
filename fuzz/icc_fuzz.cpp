// Reads any bytes as a picture's embedded ICC profile and converts small
// pictures through it as loading a photo does: 24-bit pixels, palettes and
// CMYK samples. A profile that cannot be used must leave the picture as it
// was.
#include "imaging/colour_profile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

using namespace kelvane;

namespace {

t_image picture(std::int32_t width, std::int32_t height, int bit_count)
{
    t_image image;
    auto block = allocate_image(width, height, bit_count);
    if (!block)
        std::abort();
    replace_image(image, std::move(*block));
    const std::uint64_t bytes = row_stride(width, bit_count) * static_cast<std::uint64_t>(height);
    for (std::uint64_t i = 0; i < bytes; ++i)
        image.pixels[i] = static_cast<std::uint8_t>(i * 37 + 11);
    if (image.palette)
        for (std::uint32_t i = 0; i < palette_bytes(bit_count); ++i)
            image.palette[i] = static_cast<std::uint8_t>(i * 13 + 5);
    return image;
}

std::vector<std::uint8_t> block_of(const t_image& image)
{
    return {image.storage.data(), image.storage.data() + image.storage.size()};
}

// A refused profile leaves every byte; an accepted one only the pixels or
// the palette.
void convert(std::span<const std::uint8_t> icc, std::int32_t width, std::int32_t height, int bit_count)
{
    t_image image = picture(width, height, bit_count);
    const std::vector<std::uint8_t> before = block_of(image);
    if (!convert_to_srgb(image, icc) && block_of(image) != before)
        std::abort();
    if (std::memcmp(image.header, before.data(), bitmap_header_size) != 0)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> icc(data, size);
    icc_is_srgb(icc);
    // Widths around the vector form's groups of eight.
    convert(icc, 19, 3, 24);
    convert(icc, 7, 2, 8);
    convert(icc, 5, 3, 1);
    for (bool inverted : {false, true}) {
        const t_cmyk_converter converter(icc, inverted);
        const std::uint8_t cmyk[16] = {0, 0, 0, 0, 255, 255, 255, 255, 12, 200, 90, 40, 255, 0, 128, 7};
        std::uint8_t bgr[12];
        converter.convert(cmyk, bgr, 4);
    }
    return 0;
}
