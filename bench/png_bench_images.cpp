/*
 * Computes the benchmark pictures from formulas and a small pseudo-random generator, so no image
 * files are needed. The photo and the screenshot come out as RGB rows, top row first; the photo's
 * rows can then be reduced to one-byte indices with a matching colour table. to_bitmap turns
 * either form into the bottom-up, blue-first image the PNG writer takes, and for indices it needs
 * the table made with them. The functions share no state, but all rely on the fixed bench_width
 * and bench_height, so the rows passed in must have exactly that size.
 */
#include "bench/png_bench_images.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace kelvane {

// Smooth shading, a few edges and sensor-like noise.
std::vector<std::uint8_t> photo_rows(std::uint32_t seed)
{
    std::vector<std::uint8_t> rows(3 * std::size_t(bench_width) * bench_height);
    for (int y = 0; y < bench_height; ++y) {
        for (int x = 0; x < bench_width; ++x) {
            seed = seed * 1664525 + 1013904223;
            // The top three bits give 0 to 7, so the noise runs from -4 to 3. Seed 1 becomes
            // 1015568748, whose top bits are 1, giving -3. It is drawn once per pixel and shared
            // by the three channels.
            int noise = static_cast<int>(seed >> 29) - 4;
            double shade =
                0.5 + 0.25 * std::sin(x * 0.004 + y * 0.002) + 0.2 * std::cos(std::hypot(x - 900, y - 600) * 0.01);
            bool object = (x - 1300) * (x - 1300) + (y - 500) * (y - 500) < 250 * 250;
            double r = shade * (object ? 230 : 120) + noise, g = shade * (object ? 90 : 160) + noise,
                   b = shade * (object ? 40 : 200) + noise;
            std::uint8_t* p = rows.data() + 3 * (std::size_t(y) * bench_width + x);
            // shade lies between 0.05 and 0.95, so blue inside the disc can fall to 0.05 * 40 - 4
            // = -2. Converting a negative double like that to a byte is undefined, hence the
            // clamp.
            p[0] = static_cast<std::uint8_t>(std::clamp(r, 0.0, 255.0));
            p[1] = static_cast<std::uint8_t>(std::clamp(g, 0.0, 255.0));
            p[2] = static_cast<std::uint8_t>(std::clamp(b, 0.0, 255.0));
        }
    }
    return rows;
}

// A desktop: a gradient title bar, flat panels with borders, and lines of
// "text" made of short dark strokes of varying width on a light ground.
std::vector<std::uint8_t> screenshot_rows()
{
    std::vector<std::uint8_t> rows(3 * std::size_t(bench_width) * bench_height);
    std::uint32_t seed = 99;
    for (int y = 0; y < bench_height; ++y) {
        int line = y % 24;
        for (int x = 0; x < bench_width; ++x) {
            std::uint8_t* p = rows.data() + 3 * (std::size_t(y) * bench_width + x);
            int r = 240, g = 240, b = 236;
            if (y < 40) {
                r = 30 + x / 20;
                g = 60 + x / 25;
                b = 140;
            } else if (x < 300) {
                r = g = b = (x == 299 || y % 200 == 0) ? 120 : 220;
            } else if (line >= 6 && line < 18 && x > 320 && x < 1900) {
                if (x % 9 == 0) {
                    seed = seed * 1664525 + 1013904223;
                }
                // Each 9-pixel cell tests two bits per column, at shifts 8 to 16, and inks where
                // both are 0. Neighbouring columns share a bit, which makes strokes of varying
                // width. Every seventh text line stays blank, first y 144 to 167.
                bool ink = ((seed >> (x % 9 + 8)) & 3) == 0 && (y / 24) % 7 != 6;
                if (ink)
                    r = g = b = 32;
            }
            p[0] = static_cast<std::uint8_t>(r);
            p[1] = static_cast<std::uint8_t>(g);
            p[2] = static_cast<std::uint8_t>(b);
        }
    }
    return rows;
}

// The table and the indices must use the same layout: three bits red, three green, two blue. The
// pixel (200, 100, 50) gives 6, 3 and 0, so index 192 + 12 + 0 = 204, and entry 204 is (218, 109,
// 0).
std::vector<std::uint8_t> palette_rows(const std::vector<std::uint8_t>& photo, std::vector<std::uint8_t>& palette_rgb)
{
    palette_rgb.resize(3 * 256);
    for (int i = 0; i < 256; ++i) {
        palette_rgb[3 * i] = static_cast<std::uint8_t>((i >> 5) * 255 / 7);
        palette_rgb[3 * i + 1] = static_cast<std::uint8_t>(((i >> 2) & 7) * 255 / 7);
        palette_rgb[3 * i + 2] = static_cast<std::uint8_t>((i & 3) * 255 / 3);
    }
    std::vector<std::uint8_t> rows(std::size_t(bench_width) * bench_height);
    for (std::size_t i = 0; i < rows.size(); ++i)
        rows[i] =
            static_cast<std::uint8_t>((photo[3 * i] >> 5) << 5 | (photo[3 * i + 1] >> 5) << 2 | photo[3 * i + 2] >> 6);
    return rows;
}

t_image to_bitmap(const std::vector<std::uint8_t>& rows, bool palette, const std::vector<std::uint8_t>& palette_rgb)
{
    int bits = palette ? 8 : 24;
    auto block = allocate_image(bench_width, bench_height, bits);
    t_image image;
    replace_image(image, std::move(*block));
    std::uint64_t stride = row_stride(bench_width, bits);
    for (int y = 0; y < bench_height; ++y) {
        const std::uint8_t* in = rows.data() + std::size_t(y) * bench_width * (palette ? 1 : 3);
        // Row 0 goes to the last row in memory, 1499 strides in.
        std::uint8_t* out = image.pixels + (bench_height - 1 - y) * stride;
        for (int x = 0; x < bench_width; ++x) {
            if (palette) {
                out[x] = in[x];
            } else {
                out[3 * x] = in[3 * x + 2];
                out[3 * x + 1] = in[3 * x + 1];
                out[3 * x + 2] = in[3 * x];
            }
        }
    }
    // Entries are four bytes apart, blue first; the fourth byte is not written. The loop does
    // nothing for 24-bit pictures.
    for (int i = 0; palette && i < 256; ++i) {
        image.palette[4 * i] = palette_rgb[3 * i + 2];
        image.palette[4 * i + 1] = palette_rgb[3 * i + 1];
        image.palette[4 * i + 2] = palette_rgb[3 * i];
    }
    return image;
}

}  // namespace kelvane
