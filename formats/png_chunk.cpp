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

namespace {

// Chunks up to this size are copied among the gathered ones.
constexpr std::uint64_t most_gathered_data = 64 * 1024;

// Fills in the length and type before the data and the CRC after it.
void frame(std::uint8_t* head, const char type[4], std::uint64_t length)
{
    png_put_u32(head, static_cast<std::uint32_t>(length));
    std::copy(type, type + 4, head + 4);
    const std::uint32_t crc = png_crc_update(png_crc_start(), head + 4, 4 + length);
    png_put_u32(head + png_chunk_head_bytes + length, crc);
}

}  // namespace

void t_png_chunks::put(const char type[4], const std::uint8_t* data, std::uint64_t length)
{
    const std::size_t at = bytes_.size();
    bytes_.resize(at + png_chunk_head_bytes + length + png_chunk_crc_bytes);
    if (length != 0)
        std::copy(data, data + length, bytes_.data() + at + png_chunk_head_bytes);
    frame(bytes_.data() + at, type, length);
}

bool t_png_chunks::put_in_place(const char type[4], std::uint8_t* data, std::uint64_t length, platform::File& file)
{
    if (length <= most_gathered_data) {
        put(type, data, length);
        return true;
    }
    std::uint8_t* head = data - png_chunk_head_bytes;
    frame(head, type, length);
    return send(file) && file.write(head, png_chunk_head_bytes + length + png_chunk_crc_bytes);
}

bool t_png_chunks::send(platform::File& file)
{
    const bool written = bytes_.empty() || file.write(bytes_.data(), bytes_.size());
    bytes_.clear();
    return written;
}

}  // namespace kelvane
