#include "formats/png_chunk.h"

#include <libdeflate.h>

#include <algorithm>

namespace kelvane {

// libdeflate's crc32 rather than zlib's: over 3 MB of image data it takes
// about a quarter of the time (bench/png_crc).
std::uint32_t png_crc_start() { return libdeflate_crc32(0, nullptr, 0); }

std::uint32_t png_crc_update(std::uint32_t crc, const std::uint8_t* data, std::uint64_t length)
{
    // A null buffer would start the CRC afresh (an empty chunk's data).
    return length == 0 ? crc : libdeflate_crc32(crc, data, static_cast<std::size_t>(length));
}

void t_png_chunks::put_signature() { bytes_.insert(bytes_.end(), png_signature, png_signature + sizeof png_signature); }

void t_png_chunks::put(const char type[4], const std::uint8_t* data, std::uint64_t length)
{
    std::uint8_t head[8];
    png_put_u32(head, static_cast<std::uint32_t>(length));
    std::copy(type, type + 4, head + 4);
    std::uint32_t crc = png_crc_update(png_crc_start(), head + 4, 4);
    crc = png_crc_update(crc, data, length);
    std::uint8_t tail[4];
    png_put_u32(tail, crc);
    bytes_.insert(bytes_.end(), head, head + sizeof head);
    if (length != 0)
        bytes_.insert(bytes_.end(), data, data + length);
    bytes_.insert(bytes_.end(), tail, tail + sizeof tail);
}

bool t_png_chunks::send(platform::File& file)
{
    const bool written = bytes_.empty() || file.write(bytes_.data(), bytes_.size());
    bytes_.clear();
    return written;
}

}  // namespace kelvane
