// Sizes and times of zlib (as the PNG writer called it before: Z_FILTERED for
// filtered rows, the default strategy for palette rows) and libdeflate at each
// of their levels, on the writer's own filtered image data of the benchmark
// pictures. The table the writer's level mapping was chosen from.
#include "bench/png_bench_images.h"
#include "formats/png.h"
#include "formats/png_chunk.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace kelvane;

namespace {

using bytes = std::vector<std::uint8_t>;
// Each picture is compressed at 10 zlib and 13 libdeflate levels, so 3 runs already mean 276 timed
// compressions for the four pictures.
constexpr int runs = 3;

// The filter-type bytes and filtered rows png_save compressed.
bytes filtered_data(const t_image& image, bool gray, const std::string& path)
{
    // The PNG is written only to get the writer's filtered rows back out of it, so its own
    // compression level does not enter the table.
    t_png_options options;
    options.level = 1;
    options.gray = gray;
    options.depth = gray ? 8 : image.bit_count;
    {
        // The inner block ends the life of out before the file is opened again for reading.
        platform::File out = platform::File::create(path);
        if (!png_save(options, image, "", out))
            return {};
    }
    std::ifstream in(path, std::ios::binary);
    bytes file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    for (std::size_t at = 8; at + 12 <= file.size();) {
        std::uint32_t length = png_get_u32(file.data() + at);
        if (std::string(file.begin() + at + 4, file.begin() + at + 8) == "IDAT") {
            // Sized for 24-bit rows plus one filter byte each, which is more than gray or palette
            // rows need. uncompress stores the real length in size, and raw is cut to it.
            bytes raw(std::uint64_t{row_stride(image.width, 24)} * image.height + image.height);
            uLongf size = raw.size();
            if (uncompress(raw.data(), &size, file.data() + at + 8, length) != Z_OK)
                return {};
            raw.resize(size);
            return raw;
        }
        at += 12 + std::size_t{length};
    }
    // An empty result stands for a failed save, data that would not inflate or no IDAT chunk;
    // measure then reports 0 bytes filtered.
    return {};
}

// filtered chooses only zlib's strategy; the libdeflate calls take no such setting.
void measure(const char* name, const bytes& raw, bool filtered)
{
    std::printf("%s: %zu bytes filtered\n", name, raw.size());
    bytes out(compressBound(static_cast<uLong>(raw.size())));
    for (int level = 0; level <= 9; ++level) {
        std::size_t size = 0;
        double ms = best_ms(runs, [&] {
            // deflateEnd frees the stream's state, so each run sets it up again and that work is
            // timed. The libdeflate compressor below is made once per level, outside the timing.
            z_stream stream{};
            deflateInit2(&stream, level, Z_DEFLATED, 15, 8, filtered ? Z_FILTERED : Z_DEFAULT_STRATEGY);
            // zlib declares next_in without const by default, though deflate does not write to its
            // input.
            stream.next_in = const_cast<std::uint8_t*>(raw.data());
            stream.avail_in = static_cast<uInt>(raw.size());
            stream.next_out = out.data();
            stream.avail_out = static_cast<uInt>(out.size());
            deflate(&stream, Z_FINISH);
            size = stream.total_out;
            deflateEnd(&stream);
        });
        std::printf("  zlib       %2d  %10zu bytes  %8.1f ms\n", level, size, ms);
    }
    for (int level = 0; level <= 12; ++level) {
        libdeflate_compressor* compressor = libdeflate_alloc_compressor(level);
        // The bound is asked of this level's compressor and covers its worst case, so the compress
        // call cannot return 0 for lack of space.
        bytes buffer(libdeflate_zlib_compress_bound(compressor, raw.size()));
        std::size_t size = 0;
        double ms = best_ms(runs, [&] {
            size = libdeflate_zlib_compress(compressor, raw.data(), raw.size(), buffer.data(), buffer.size());
        });
        libdeflate_free_compressor(compressor);
        std::printf("  libdeflate %2d  %10zu bytes  %8.1f ms\n", level, size, ms);
    }
}

}  // namespace

int main()
{
    std::string path = (std::filesystem::temp_directory_path() / "kelvane-deflate-levels.png").string();
    bytes photo = photo_rows(), palette_rgb;
    bytes indexed = palette_rows(photo, palette_rgb);
    // Each entry owns its bitmap and the loop releases it after measuring. That is why the photo
    // is converted twice: a shared bitmap would be gone before the gray entry used it.
    struct picture {
        const char* name;
        t_image image;
        bool gray;
    } pictures[] = {
        {"photo RGB", to_bitmap(photo, false, {}), false},
        {"photo gray", to_bitmap(photo, false, {}), true},
        {"screenshot RGB", to_bitmap(screenshot_rows(), false, {}), false},
        {"photo palette", to_bitmap(indexed, true, palette_rgb), false},
    };
    std::printf("%d x %d, best of %d runs\n", bench_width, bench_height, runs);
    for (picture& p : pictures) {
        // Only the palette entry, 8 bits and not gray, gets zlib's default strategy. All entries
        // write to the same path in turn, so the file is removed once, after the loop.
        measure(p.name, filtered_data(p.image, p.gray, path), p.gray || p.image.bit_count == 24);
        release_image(p.image);
    }
    std::filesystem::remove(path);
    return 0;
}
