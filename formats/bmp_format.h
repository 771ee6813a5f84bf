// Byte layout shared by the BMP reader and writer: little-endian fields of the
// 14-byte file header followed by the 40-byte information header.
#pragma once

#include <cstdint>

namespace kelvane {

namespace bmp_format {

inline constexpr std::uint32_t file_header_size = 14;
inline constexpr std::uint32_t headers_size = 54;  // file header + information header
inline constexpr std::uint32_t compression_rgb = 0;
inline constexpr std::uint32_t compression_bitfields = 3;

// Offsets from the start of the file.
inline constexpr int at_pixel_offset = 10;  // bfOffBits
inline constexpr int at_width = 18;
inline constexpr int at_height = 22;
inline constexpr int at_bit_count = 28;
inline constexpr int at_compression = 30;
inline constexpr int at_colours_used = 46;
inline constexpr int at_masks = 54;  // red, green, blue for BI_BITFIELDS

inline std::uint32_t get_u16(const std::uint8_t* at)
{
    return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8;
}

inline std::uint32_t get_u32(const std::uint8_t* at) { return get_u16(at) | get_u16(at + 2) << 16; }

inline void put_u16(std::uint8_t* at, std::uint32_t value)
{
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

inline void put_u32(std::uint8_t* at, std::uint32_t value)
{
    put_u16(at, value);
    put_u16(at + 2, value >> 16);
}

}  // namespace bmp_format

}  // namespace kelvane
