// BMP writing: file header, 40-byte information header, the full palette of
// 2^depth entries from `palette`, then stride × height bytes from `pixels`.
// Two writes: the headers with the palette, and the rows, which are
// contiguous in the block.
#include "formats/bmp.h"
#include "formats/bmp_format.h"

#include <cstring>

namespace kelvane {

using namespace bmp_format;

bool bmp_save(const t_image& image, std::uint8_t output_depth, platform::File& output)
{
    const int depth = output_depth;
    const bool known_depth = depth == 1 || depth == 4 || depth == 8 || depth == 24;
    const std::uint32_t palette_size = palette_bytes(depth);
    // The rows are taken as they lie in the block, so the depth must be the
    // image's own: any other would read past its rows.
    if (!known_depth || depth != image.bit_count || !image.pixels || (palette_size != 0 && !image.palette))
        return false;
    const std::uint64_t stride = row_stride(image.width, depth);
    if (stride == 0 || image.height < 1)
        return false;
    const std::uint64_t pixel_bytes = stride * static_cast<std::uint64_t>(image.height);
    const std::uint64_t file_size = headers_size + palette_size + pixel_bytes;
    if (file_size > 0xFFFFFFFFu)
        return false;

    std::uint8_t head[headers_size + 1024] = {};
    head[0] = 'B';
    head[1] = 'M';
    put_u32(head + 2, static_cast<std::uint32_t>(file_size));
    put_u32(head + at_pixel_offset, headers_size + palette_size);
    put_u32(head + file_header_size, bitmap_header_size);
    put_u32(head + at_width, static_cast<std::uint32_t>(image.width));
    put_u32(head + at_height, static_cast<std::uint32_t>(image.height));
    put_u16(head + 26, 1);  // biPlanes
    put_u16(head + at_bit_count, static_cast<std::uint32_t>(depth));
    put_u32(head + at_colours_used, palette_size / 4);
    if (palette_size != 0)
        std::memcpy(head + headers_size, image.palette, palette_size);

    return output.write(head, headers_size + palette_size) && output.write(image.pixels, pixel_bytes);
}

}  // namespace kelvane
