// PNG decoding and encoding of a photo-like 2000 × 1500 RGB image and a
// palette image, against libpng doing the same work at the same zlib level.
// Targets: decoding no slower than libpng; encoding at level 6 within 1.1×
// libpng with adaptive filtering.
#include "bench/png_libpng_reference.h"
#include "formats/png.h"
#include "formats/png_reader.h"
#include "platform/page_alloc.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>

using namespace kelvane;

namespace {

constexpr int width = 2000;
constexpr int height = 1500;
constexpr int runs = 9;

double best_seconds(const std::function<void()>& work)
{
    double best = 1e9;
    for (int i = 0; i < runs; ++i) {
        auto start = std::chrono::steady_clock::now();
        work();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

// Smooth shading, a few edges and sensor-like noise, top row first, RGB.
std::vector<std::uint8_t> photo_rows()
{
    std::vector<std::uint8_t> rows(3 * std::size_t(width) * height);
    std::uint32_t seed = 1;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            seed = seed * 1664525 + 1013904223;
            int noise = static_cast<int>(seed >> 29) - 4;
            double shade = 0.5 + 0.25 * std::sin(x * 0.004 + y * 0.002) + 0.2 * std::cos(std::hypot(x - 900, y - 600) * 0.01);
            bool object = (x - 1300) * (x - 1300) + (y - 500) * (y - 500) < 250 * 250;
            double r = shade * (object ? 230 : 120) + noise, g = shade * (object ? 90 : 160) + noise,
                   b = shade * (object ? 40 : 200) + noise;
            std::uint8_t* p = rows.data() + 3 * (std::size_t(y) * width + x);
            p[0] = static_cast<std::uint8_t>(std::clamp(r, 0.0, 255.0));
            p[1] = static_cast<std::uint8_t>(std::clamp(g, 0.0, 255.0));
            p[2] = static_cast<std::uint8_t>(std::clamp(b, 0.0, 255.0));
        }
    }
    return rows;
}

// The photo reduced to 256 colours (3-3-2 bits), as a palette image would be.
std::vector<std::uint8_t> palette_rows(const std::vector<std::uint8_t>& photo, std::vector<std::uint8_t>& palette_rgb)
{
    palette_rgb.resize(3 * 256);
    for (int i = 0; i < 256; ++i) {
        palette_rgb[3 * i] = static_cast<std::uint8_t>((i >> 5) * 255 / 7);
        palette_rgb[3 * i + 1] = static_cast<std::uint8_t>(((i >> 2) & 7) * 255 / 7);
        palette_rgb[3 * i + 2] = static_cast<std::uint8_t>((i & 3) * 255 / 3);
    }
    std::vector<std::uint8_t> rows(std::size_t(width) * height);
    for (std::size_t i = 0; i < rows.size(); ++i)
        rows[i] = static_cast<std::uint8_t>((photo[3 * i] >> 5) << 5 | (photo[3 * i + 1] >> 5) << 2 | photo[3 * i + 2] >> 6);
    return rows;
}

// The same pixels as the program's bottom-up bitmap.
t_load_image to_bitmap(const std::vector<std::uint8_t>& rows, bool palette, const std::vector<std::uint8_t>& palette_rgb)
{
    int bits = palette ? 8 : 24;
    auto block = allocate_image(width, height, bits);
    t_load_image image;
    replace_image(image, *block);
    std::uint64_t stride = row_stride(width, bits);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* in = rows.data() + std::size_t(y) * width * (palette ? 1 : 3);
        std::uint8_t* out = image.pixels + (height - 1 - y) * stride;
        for (int x = 0; x < width; ++x) {
            if (palette) {
                out[x] = in[x];
            } else {
                out[3 * x] = in[3 * x + 2];
                out[3 * x + 1] = in[3 * x + 1];
                out[3 * x + 2] = in[3 * x];
            }
        }
    }
    for (int i = 0; palette && i < 256; ++i) {
        image.palette[4 * i] = palette_rgb[3 * i + 2];
        image.palette[4 * i + 1] = palette_rgb[3 * i + 1];
        image.palette[4 * i + 2] = palette_rgb[3 * i];
    }
    return image;
}

void compare(const char* name, const std::vector<std::uint8_t>& rows, bool palette, const std::vector<std::uint8_t>& palette_rgb,
             const std::string& folder, int level)
{
    t_load_image image = to_bitmap(rows, palette, palette_rgb);
    t_save_image settings;
    settings.png_level = static_cast<std::uint8_t>(level);
    settings.output_depth = palette ? 8 : 24;
    std::string ours = folder + "/kelvane.png", theirs = folder + "/libpng.png";

    double encode_ours = best_seconds([&] {
        platform::File out = platform::File::create(ours);
        if (!png_save(settings, image, "", out))
            std::fprintf(stderr, "png_save failed\n");
    });
    double encode_theirs = best_seconds([&] {
        if (!libpng_encode(theirs, rows, width, height, palette, palette_rgb, level))
            std::fprintf(stderr, "libpng_encode failed\n");
    });
    // Both decoders read the same file.
    double decode_ours = best_seconds([&] {
        platform::File in = platform::File::open_read(theirs);
        t_load_image loaded;
        if (png_load(loaded, in) != t_png_read_status::ok)
            std::fprintf(stderr, "png_load failed\n");
        release_image(loaded);
    });
    double decode_theirs = best_seconds([&] {
        std::uint8_t* decoded = nullptr;
        if (!libpng_decode(theirs, decoded))
            std::fprintf(stderr, "libpng_decode failed\n");
        platform::page_free(decoded);
    });
    auto size_of = [](const std::string& path) { return static_cast<unsigned long long>(std::filesystem::file_size(path)); };
    std::printf("%-8s level %d  encode: kelvane %7.1f ms (%llu bytes)  libpng %7.1f ms (%llu bytes)  ratio %.2f (target <= 1.10)\n",
                name, level, 1e3 * encode_ours, size_of(ours), 1e3 * encode_theirs, size_of(theirs),
                encode_ours / encode_theirs);
    std::printf("%-8s level %d  decode: kelvane %7.1f ms  libpng %7.1f ms  ratio %.2f (target <= 1.00)\n", name, level,
                1e3 * decode_ours, 1e3 * decode_theirs, decode_ours / decode_theirs);
    release_image(image);
}

}  // namespace

int main()
{
    std::string folder = (std::filesystem::temp_directory_path() / "kelvane-png-bench").string();
    std::filesystem::create_directories(folder);
    std::vector<std::uint8_t> photo = photo_rows(), palette_rgb;
    std::vector<std::uint8_t> indexed = palette_rows(photo, palette_rgb);
    std::printf("%d x %d, best of %d runs\n", width, height, runs);
    compare("RGB", photo, false, {}, folder, 6);
    compare("palette", indexed, true, palette_rgb, folder, 6);
    std::filesystem::remove_all(folder);
    return 0;
}
