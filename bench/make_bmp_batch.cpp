// Writes COUNT 24-bit BMP files into a folder for the batch benchmark, sizes
// growing from 200 × 200 to 4000 × 3000 (the side lengths follow t^1.5, so
// the default 40 files come to about 390 MB).
#include "formats/bmp.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace kelvane;

namespace {

// Paints a noisy gradient of the given size and saves it as a 24-bit BMP; main calls it once for
// each file, with growing sizes and a seed made from the index. The same arguments give the same
// pixels again. The first failure stops the program and leaves the files already written.
bool write_file(const std::string& path, std::int32_t width, std::int32_t height, std::uint32_t seed)
{
    auto block = allocate_image(width, height, 24);
    if (!block)
        return false;
    t_image image;
    replace_image(image, std::move(*block));
    // A gradient with noise: nothing for a converter to shortcut.
    const std::uint64_t stride = row_stride(width, 24);
    // A xorshift generator started at 0 would give 0 for ever, and the first file's seed is 0;
    // setting the lowest bit prevents that.
    std::uint32_t noise = seed | 1;
    for (std::int32_t y = 0; y < height; ++y) {
        std::uint8_t* row = image.pixels + stride * static_cast<std::uint64_t>(y);
        for (std::int32_t x = 0; x < width; ++x) {
            noise ^= noise << 13;
            noise ^= noise >> 17;
            noise ^= noise << 5;
            // The cast keeps the low eight bits, so the gradient starts over every 256 pixels: 300
            // + 5 is stored as 49.
            row[3 * x] = static_cast<std::uint8_t>(x + (noise & 15));
            row[3 * x + 1] = static_cast<std::uint8_t>(y + (noise >> 8 & 15));
            row[3 * x + 2] = static_cast<std::uint8_t>(x + y + (noise >> 16 & 15));
        }
    }
    platform::File out = platform::File::create(path);
    bool written = bmp_save(image, 24, out) && out.close();
    // Reached whether or not the save worked, so the picture is released on both paths.
    release_image(image);
    return written;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER [COUNT]\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    const int count = argc == 3 ? std::atoi(argv[2]) : 40;
    if (count < 1) {
        std::fprintf(stderr, "COUNT must be at least 1\n");
        return 2;
    }
    for (int i = 0; i < count; ++i) {
        // A single file would divide 0 by 0, so it gets the full size. With 5 files, i = 2 gives
        // 0.5^1.5 = 0.354 and a picture of 1543 x 1189.
        const double t = count == 1 ? 1.0 : std::pow(static_cast<double>(i) / (count - 1), 1.5);
        const auto width = static_cast<std::int32_t>(200 + t * 3800);
        const auto height = static_cast<std::int32_t>(200 + t * 2800);
        char name[32];
        std::snprintf(name, sizeof name, "/img%03d.bmp", i);
        if (!write_file(folder + name, width, height, static_cast<std::uint32_t>(i) * 2654435761u)) {
            std::fprintf(stderr, "cannot write %s%s\n", folder.c_str(), name);
            return 1;
        }
    }
    return 0;
}
