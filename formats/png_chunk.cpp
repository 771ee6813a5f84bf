#include "formats/png_chunk.h"

#include <zlib.h>

#include <algorithm>

namespace kelvane {

std::uint32_t png_crc_start() { return static_cast<std::uint32_t>(crc32(0, Z_NULL, 0)); }

std::uint32_t png_crc_update(std::uint32_t crc, const std::uint8_t* data, std::uint64_t length)
{
    // crc32 takes a uInt length; feed it in slices that always fit.
    while (length > 0) {
        auto slice = static_cast<uInt>(std::min<std::uint64_t>(length, 1u << 30));
        crc = static_cast<std::uint32_t>(crc32(crc, data, slice));
        data += slice;
        length -= slice;
    }
    return crc;
}

bool png_write_chunk(platform::File& file, const char type[4], const std::uint8_t* data, std::uint64_t length)
{
    std::uint8_t head[8];
    png_put_u32(head, static_cast<std::uint32_t>(length));
    std::copy(type, type + 4, head + 4);
    std::uint32_t crc = png_crc_update(png_crc_start(), head + 4, 4);
    crc = png_crc_update(crc, data, length);
    std::uint8_t tail[4];
    png_put_u32(tail, crc);
    return file.write(head, sizeof head) && (length == 0 || file.write(data, length)) && file.write(tail, 4);
}

}  // namespace kelvane
