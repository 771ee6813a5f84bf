// Files made by the formats' own tools, decoded by their own decoders, and
// the same files read through the shipped plug-ins by the plug-in host.
#pragma once

#include "records/image.h"
#include "records/plugin_scan.h"
#include "records/settings.h"
#include "tests/support/temp_dir.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kelvane {

// Pixels top row first, red, green, blue; alpha, when a file has it, is
// left out: the host drops it.
struct RgbPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
};

// The test's source picture: gradients, a hard edge and a few single
// pixels, width x height, written as a binary PPM.
RgbPicture source_picture(int width, int height);
void write_ppm(const std::string& path, const RgbPicture& picture);
// A binary PPM, PGM or PAM (8 or 16 bits; 16-bit samples keep their high
// byte); fails the test on anything else.
RgbPicture read_netpbm(const std::string& path);

// Runs a shell command; the test fails with the command and its output when
// it exits non-zero or its program is not installed.
void run_tool(const std::string& command);
// Quotes a path for the shell.
std::string quoted(const std::string& path);

// The shipped plug-ins, scanned once.
const t_plugin_scan& shipped_plugins();

// A loaded 8- or 24-bit image's pixels.
RgbPicture picture_of(const t_image& image);
// The picture that the plug-ins, through the host, make of the file (bit
// counts 8 and 24 expanded); width 0 when it is not loaded.
RgbPicture load_through_plugins(const std::string& path, const t_load_options& options = {});

// The file loaded through the plug-ins for a conversion that shrinks it
// first to size by the rule, by the on-load method or another: the picture
// handed over and the shrink's size the host recorded beside it (0 x 0 for
// none); width 0 when it is not loaded.
struct ShrinkingLoad {
    RgbPicture picture;
    std::int32_t target_width = 0;
    std::int32_t target_height = 0;
};
ShrinkingLoad load_shrinking_first(const std::string& path, t_shrink_method method, t_size_rule rule,
                                   std::int32_t size);

// The largest difference of any sample; the dimensions must agree.
int largest_difference(const RgbPicture& a, const RgbPicture& b);

// The file cut to its first bytes, and the file with a run of its bytes
// overwritten; both written beside it under new names.
std::string truncated_copy(TempDir& dir, const std::string& path, double kept_fraction);
std::string damaged_copy(TempDir& dir, const std::string& path, double from_fraction, double to_fraction);

}  // namespace kelvane
