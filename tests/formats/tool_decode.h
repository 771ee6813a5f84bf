// Outputs decoded by their format's own command-line tool to PNG, read back
// with libpng: an independent check of what the writers made.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kelvane {

// Top-down pixels, red, green, blue, alpha (255 where the file has none).
struct t_rgba {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool has_alpha = false;  // the decoded PNG had an alpha channel
    std::vector<std::uint8_t> pixels;
};

// Runs the command (its output to /dev/null); true when it exited 0.
bool run_quietly(const std::string& command);
// What the command prints on standard output.
std::string tool_output(const std::string& command);
std::string quoted(const std::string& path);

// The PNG file through libpng; width 0 when it cannot be read.
t_rgba read_png_rgba(const std::string& path);

// Writes the pixels as an 8-bit RGB or RGBA PNG (by has_alpha) with libpng;
// gray: as gray or gray + alpha, the red samples for the gray.
bool write_png_rgba(const t_rgba& picture, const std::string& path, bool gray = false);

// Writes the pixels as a PAM file (RGB or RGB_ALPHA by has_alpha), which
// says nothing of colour spaces: sRGB to every reader.
bool write_pam(const t_rgba& picture, const std::string& path);

// PSNR in dB over the channels [first, end) of two pictures of one size,
// the colours (first below 3) only where b is not fully transparent, since
// no colour is seen there; 99 for equal samples.
double psnr(const t_rgba& a, const t_rgba& b, int first, int end);

}  // namespace kelvane
