// PNG chunk framing: big-endian fields, the signature and chunk CRCs.
#pragma once

#include "platform/file.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kelvane {

inline constexpr std::uint8_t png_signature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
inline constexpr std::uint32_t png_max_chunk_length = 0x7FFFFFFFu;
inline constexpr std::uint64_t png_chunk_head_bytes = 8;  // length, type
inline constexpr std::uint64_t png_chunk_crc_bytes = 4;

inline std::uint32_t png_get_u32(const std::uint8_t* at)
{
    return std::uint32_t{at[0]} << 24 | std::uint32_t{at[1]} << 16 | std::uint32_t{at[2]} << 8 | at[3];
}

inline void png_put_u32(std::uint8_t* at, std::uint32_t value)
{
    at[0] = static_cast<std::uint8_t>(value >> 24);
    at[1] = static_cast<std::uint8_t>(value >> 16);
    at[2] = static_cast<std::uint8_t>(value >> 8);
    at[3] = static_cast<std::uint8_t>(value);
}

// CRC-32 continued over more bytes.
std::uint32_t png_crc_update(std::uint32_t crc, const std::uint8_t* data, std::uint64_t length);
std::uint32_t png_crc_start();

// Chunks gathered in memory so that a file goes out in few writes: the
// writer sends them when a piece of image data is complete and at the end.
class t_png_chunks {
public:
    void put_signature();
    // Length, type, data and CRC.
    void put(const char type[4], const std::uint8_t* data, std::uint64_t length);
    // A chunk whose data has room for its length and type before it and its
    // CRC after it: a small one is gathered like the others, a large one is
    // written at once from where it is, after what is gathered (no copy).
    // False when a write failed.
    bool put_in_place(const char type[4], std::uint8_t* data, std::uint64_t length, platform::File& file);
    // Writes what is gathered and empties it; false when the file took less.
    bool send(platform::File& file);

private:
    std::vector<std::uint8_t> bytes_;
};

}  // namespace kelvane
