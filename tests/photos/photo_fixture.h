// Photos made in code for the orientation, colour, metadata and
// transparency tests: EXIF structures, ICC profiles, TIFF files for
// LittleCMS' own tools, and one file converted the way a run converts it.
#pragma once

#include "records/failure.h"
#include "records/image.h"
#include "tests/formats/jpeg_fixture.h"
#include "tests/support/test_session.h"

#include <array>
#include <string>

namespace kelvane {

using t_rgb = std::array<int, 3>;

struct t_exif_spec {
    bool little_endian = true;
    int orientation = 1;  // 0: no Orientation tag
    std::uint32_t width = 0;  // PixelXDimension and PixelYDimension, 0: none
    std::uint32_t height = 0;
    bool thumbnail = false;  // IFD1 with a small JPEG
};

// A TIFF structure: IFD0 (Make, Model, Orientation, the Exif IFD link),
// the Exif IFD (DateTimeOriginal, pixel dimensions) and optionally IFD1.
t_bytes make_exif(const t_exif_spec& spec);
// The APP1 payload: "Exif\0\0" and the structure.
t_bytes exif_payload(const t_bytes& tiff);

// srgb_linear: sRGB's primaries with linear-light curves.
enum class t_test_space { adobe_rgb, display_p3, srgb, srgb_linear };
// A matrix-and-curves RGB profile made with LittleCMS, described by
// `described_as` when that is given.
t_bytes make_rgb_profile(t_test_space space, const char* described_as = nullptr);
// The Adobe RGB profile sampled into a table from RGB to Lab, as some
// camera and scanner profiles are built: no colorants, no curves.
t_bytes make_table_rgb_profile();
// Debian's CMYK profile (libgs-common); a test fails when it is missing.
t_bytes cmyk_profile();
// APP2 markers carrying the profile in chunks of at most chunk_bytes.
std::vector<t_marker> icc_markers(const t_bytes& profile, std::size_t chunk_bytes);

// An uncompressed TIFF, RGB (3 samples) or CMYK (4), top-down, with the
// profile embedded when given; 8 bits per sample, or 16 (pixels then hold
// little-endian samples).
void write_tiff(const std::string& path, int width, int height, int samples, const t_bytes& pixels,
                const t_bytes& profile, int bits_per_sample = 8);
// 8-bit RGB samples of any image file, top-down, read by ImageMagick.
t_bytes read_rgb(const std::string& path, int& width, int& height);
// Runs a command; a test fails with the command's name when it fails.
bool run_tool(const std::string& command);

// Converts one file with the session's settings, as a run does.
t_failure convert_one(TestSession& t, const std::string& input, const std::string& output);
// The colour at (x, y), top-down, of a loaded image of any depth.
t_rgb pixel_rgb(const t_image& image, int x, int y);
// Loads a BMP, PNG or JPEG file with the session's settings.
t_failure load_one(TestSession& t, const std::string& path);

}  // namespace kelvane
