// The pictures the PNG benchmarks work on, made in code: a photo-like RGB
// picture, the same reduced to a 256-colour palette, and a screenshot-like
// RGB picture of flat panels and text; and their timing.
#pragma once

#include "records/image.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

namespace kelvane {

inline constexpr int bench_width = 2000;
inline constexpr int bench_height = 1500;

// Rows top first, red, green, blue. `seed` varies the noise, so a set of
// pictures is not one file repeated.
std::vector<std::uint8_t> photo_rows(std::uint32_t seed = 1);
std::vector<std::uint8_t> screenshot_rows();
// The photo reduced to 3-3-2 bits; palette_rgb receives the 256 entries.
std::vector<std::uint8_t> palette_rows(const std::vector<std::uint8_t>& photo, std::vector<std::uint8_t>& palette_rgb);

// The same pixels as the program's bottom-up bitmap (8 bits with palette_rgb,
// else 24); the caller releases it.
t_image to_bitmap(const std::vector<std::uint8_t>& rows, bool palette, const std::vector<std::uint8_t>& palette_rgb);

// The best wall time of `runs` calls of work, in milliseconds.
template <typename Work>
double best_ms(int runs, Work work)
{
    double best = 1e18;
    for (int i = 0; i < runs; ++i) {
        auto start = std::chrono::steady_clock::now();
        work();
        best =
            std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

}  // namespace kelvane
