// JPEG files made and taken apart with libjpeg itself, for the JPEG tests.
#pragma once

#include "formats/jpeg.h"
#include "records/image.h"
#include "records/settings.h"
#include "window/window_ui.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <jpeglib.h>
#include <string>
#include <vector>

namespace kelvane {

using t_bytes = std::vector<std::uint8_t>;

// Samples top-down, `components` per pixel, in the encoder's input space.
struct t_picture {
    int width = 0;
    int height = 0;
    int components = 3;
    t_bytes samples;
    std::uint8_t& at(int x, int y, int c)
    {
        return samples[(static_cast<std::size_t>(y) * width + x) * components + c];
    }
    std::uint8_t at(int x, int y, int c) const
    {
        return samples[(static_cast<std::size_t>(y) * width + x) * components + c];
    }
};

// Smooth waves with some texture, different in each channel.
t_picture photo_picture(int width, int height, int components = 3);
// Every 8 × 8 block flat and gray, so that decoding is exact whatever the
// block transform: block (bx, by) has level 16 + (37 bx + 53 by) mod 224.
t_picture block_picture(int width, int height);

struct t_marker {
    int code;
    t_bytes data;
};

struct t_encode_options {
    J_COLOR_SPACE input_space = JCS_RGB;
    J_COLOR_SPACE file_space = JCS_YCbCr;
    std::vector<std::pair<int, int>> sampling = {{2, 2}, {1, 1}, {1, 1}};
    int quality = 90;
    bool progressive = false;
    bool arithmetic = false;
    // Quantisation tables that differ from their transposes.
    bool skewed_tables = false;
    bool write_jfif = true;
    // The library's Adobe APP14 marker, which it writes for CMYK and YCCK.
    bool write_adobe = true;
    std::vector<t_marker> markers;  // written after the library's own
    // More than 0: a progressive file of exactly this many scans, the DC of
    // every component first, then each component's 63 AC coefficients in
    // bands (2 to 1 + 63 × components scans).
    int scans = 0;
};

t_bytes encode_jpeg(const t_picture& picture, const t_encode_options& options);

struct t_decoded_jpeg {
    bool ok = false;
    int width = 0;
    int height = 0;
    J_COLOR_SPACE color_space = JCS_UNKNOWN;
    bool progressive = false;
    bool saw_jfif = false;
    bool saw_adobe = false;
    int density_unit = 0;
    int x_density = 0;
    int y_density = 0;
    std::vector<std::pair<int, int>> sampling;
    std::vector<std::array<std::uint16_t, 64>> tables;  // of each component, natural order
    // Pixels, top-down, in the library's default output space.
    int components = 0;
    t_bytes samples;
    // Coefficients of each component, blocks row by row.
    std::vector<int> width_in_blocks;
    std::vector<int> height_in_blocks;
    std::vector<std::vector<JCOEF>> coefficients;
};

t_decoded_jpeg decode_jpeg(const t_bytes& file);
t_decoded_jpeg read_jpeg_coefficients(const t_bytes& file);

// Every marker of the file in order; payloads without the length bytes, and
// the entropy-coded data skipped.
std::vector<t_marker> jpeg_segments(const t_bytes& file);
std::vector<int> marker_codes(const t_bytes& file);

// The pixel at (x, y) of the picture (top-down), channel c (0 blue, 1 green,
// 2 red for 24 bits; the gray level for 8 bits).
std::uint8_t* image_pixel(const t_image& image, int x, int y);
inline std::uint8_t image_sample(const t_image& image, int x, int y, int c) { return image_pixel(image, x, y)[c]; }

// The image record of a test; its block is released with it.
class TempDir;

// The operations on bytes, through files of the folder.
t_jpeg_status load_jpeg_bytes(const TempDir& folder, const t_bytes& file, t_image& image);
bool save_jpeg_bytes(const TempDir& folder, const t_settings& settings, const t_image& image,
                     const std::string& comment, t_bytes& file);
t_jpeg_transform_status transform_jpeg_bytes(const TempDir& folder, const t_settings& settings, const t_bytes& input,
                                             t_bytes& output, bool* edge_in_place = nullptr);

// The settings file's defaults for JPEG output (quality 75, sampling 2).
t_settings jpeg_settings();
// A 24-bit image holding the picture (3 components, R, G, B).
void picture_to_image(const t_picture& picture, t_image& image);

}  // namespace kelvane
