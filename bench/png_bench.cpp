// PNG decoding and encoding of a photo-like 2000 × 1500 RGB image and a
// palette image, against libpng doing the same work at the same zlib level.
// Targets: decoding no slower than libpng; encoding at level 6 within 1.1×
// libpng with adaptive filtering.
#include "bench/png_bench_images.h"
#include "bench/png_libpng_reference.h"
#include "formats/png.h"
#include "formats/png_reader.h"
#include "platform/page_alloc.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>

using namespace kelvane;

namespace {

constexpr int width = bench_width;
constexpr int height = bench_height;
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
