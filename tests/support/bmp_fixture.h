// BMP files made in code for tests that need real inputs, and for the
// reader and writer tests.
#pragma once

#include "formats/bitfields.h"
#include "formats/bmp.h"
#include "records/image.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kelvane {

// A bottom-up 24-bit BMP whose pixel (x, y from the top) has blue x, green y,
// red seed (all modulo 256).
std::vector<std::uint8_t> make_bmp24(int width, int height, std::uint8_t seed = 0);

struct t_bmp_fixture {
    std::int32_t width = 1;
    std::int32_t height = 1;
    std::uint16_t bits = 24;
    std::uint32_t compression = 0;
    std::uint32_t info_size = 40;
    std::uint32_t colours_used = 0;
    // Written right after a 40-byte header, or inside a longer one at the
    // same offset.
    std::optional<t_bit_masks> masks{};
    std::vector<std::uint8_t> palette{};
    std::uint32_t gap = 0;  // bytes between palette and pixels
    std::vector<std::uint8_t> pixels{};
    std::optional<std::uint32_t> pixel_offset{};  // replaces the true bfOffBits
};

std::vector<std::uint8_t> build_bmp(const t_bmp_fixture& fixture);

// A file as bmp_save writes it, with every pixel and fill byte patterned.
std::vector<std::uint8_t> canonical_bmp(std::int32_t width, std::int32_t height, int bits);

std::uint32_t file_u32(const std::vector<std::uint8_t>& bytes, std::size_t at);

// Writes the bytes to path and loads them; the image is loaded on true.
t_bmp_status load_bmp_file(const std::string& path, const std::vector<std::uint8_t>& bytes, t_image& image);

}  // namespace kelvane
