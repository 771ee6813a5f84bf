// PNG files made in code for the reader and writer tests, and loading them.
#pragma once

#include "records/image.h"
#include "formats/png_reader.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kelvane {

using bytes = std::vector<std::uint8_t>;

bytes zlib_compress(const bytes& raw, int level = 6);
// Length, type, data and the correct CRC.
bytes png_chunk_bytes(const std::string& type, const bytes& data);
bytes ihdr_data(std::uint32_t width, std::uint32_t height, std::uint8_t bit_depth, std::uint8_t color_type,
                std::uint8_t interlace = 0);

// Signature followed by the chunks in order.
struct png_file {
    bytes data;
    png_file();
    png_file& chunk(const std::string& type, const bytes& chunk_data);
    png_file& raw(const bytes& more);
    png_file& ihdr(std::uint32_t width, std::uint32_t height, std::uint8_t bit_depth, std::uint8_t color_type,
                   std::uint8_t interlace = 0);
    png_file& idat(const bytes& filtered_rows) { return chunk("IDAT", zlib_compress(filtered_rows)); }
    png_file& iend() { return chunk("IEND", {}); }
};

// The image a load produced, with its status.
struct loaded_png {
    bool ok = false;
    t_png_read_status status = t_png_read_status::ok;
    t_image image;

    // Red, green, blue of pixel (x, y), y counted from the top image row.
    std::array<std::uint8_t, 3> rgb(int x, int y) const;
    // The raw pixel value: palette index (1, 4, 8 bits) or blue-green-red packed.
    std::uint32_t value(int x, int y) const;
    std::array<std::uint8_t, 3> palette_rgb(int index) const;
};

void load_png_file(const std::string& path, loaded_png& result);
void load_png_bytes(const bytes& file, loaded_png& result);

}  // namespace kelvane
