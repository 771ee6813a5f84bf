// PNG work on 2000 x 1500 pictures (photo-like RGB, the photo as a 256-colour
// palette image, screenshot-like RGB) against libpng doing the same at the
// same zlib level: encoding, decoding (both read libpng's file) and a whole
// PNG to PNG conversion at level 6. Then the file sizes at levels 6 and 9
// against zlib deflating the same filtered rows as the writer once did.
// Targets on the photo: PNG to PNG at most 0.5x libpng's time, decoding at
// most 0.6x, sizes at most 2 % above zlib's; the other pictures are shown.
#include "bench/png_bench_images.h"
#include "bench/png_libpng_reference.h"
#include "formats/png.h"
#include "formats/png_chunk.h"
#include "formats/png_reader.h"
#include "platform/page_alloc.h"

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

using namespace kelvane;

namespace {

constexpr int width = bench_width;
constexpr int height = bench_height;
// The default number of tries in best_seconds. sizes passes its own 3 instead, and main's heading
// for the sizes spells out that 3 as text, so the two must change together.
constexpr int runs = 9;

using bytes = std::vector<std::uint8_t>;

// Keeps the smallest time, since other load on the machine can only lengthen a run. The start
// value of 1e9 seconds is above any real run and comes back unchanged if tries is 0.
double best_seconds(const std::function<void()>& work, int tries = runs)
{
    double best = 1e9;
    for (int i = 0; i < tries; ++i) {
        auto start = std::chrono::steady_clock::now();
        work();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

// A file that cannot be opened gives an empty vector, not an error.
bytes file_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The file's size had its image data been deflated by zlib as the writer
// did before: the same level, the filtered strategy for filtered rows.
std::uint64_t size_with_zlib(const bytes& file, int level, bool filtered)
{
    std::uint64_t others = 0;
    bytes rows;
    // Starts after the 8-byte PNG signature. A chunk is a 4-byte length, a 4-byte type, the data
    // and a 4-byte CRC, so it takes 12 bytes more than its data: an IHDR with 13 data bytes at 8
    // puts the next chunk at 33. The condition makes sure that length and type can be read.
    for (std::size_t at = 8; at + 12 <= file.size();) {
        std::uint32_t length = png_get_u32(file.data() + at);
        if (std::string(file.begin() + at + 4, file.begin() + at + 8) == "IDAT") {
            // Room for 24-bit rows of one filter byte and 3 * width samples: 6001 * 1500 = 9001500
            // bytes. Palette rows, 2001 bytes each, need less.
            rows.resize(std::size_t(3 * width + 1) * height);
            uLongf size = rows.size();
            uncompress(rows.data(), &size, file.data() + at + 8, length);
            rows.resize(size);
        } else {
            others += 12 + std::uint64_t{length};
        }
        at += 12 + std::size_t{length};
    }
    // compressBound is zlib's worst case for this input with the window and memory settings below,
    // so a single deflate call with Z_FINISH has enough output space.
    bytes out(compressBound(static_cast<uLong>(rows.size())));
    z_stream stream{};
    // 15 and 8 are zlib's default window and memory level; only level and strategy vary.
    deflateInit2(&stream, level, Z_DEFLATED, 15, 8, filtered ? Z_FILTERED : Z_DEFAULT_STRATEGY);
    stream.next_in = rows.data();
    stream.avail_in = static_cast<uInt>(rows.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    std::uint64_t idat = stream.total_out;
    deflateEnd(&stream);
    // Signature, the other chunks whole, then one IDAT chunk with its 12 bytes of framing. The
    // size is only computed; no such file is written.
    return 8 + others + 12 + idat;
}

// rows holds three bytes per pixel, or one palette index per pixel when palette is set;
// palette_rgb is empty otherwise.
struct picture {
    const char* name;
    bytes rows;
    bool palette;
    bytes palette_rgb;
    bool targets;  // the photo the speed targets are set on
};

// Times the three jobs in a fixed order: the decoders and converters read the file that
// libpng_encode leaves at theirs, so that encoding must come first. A failed call prints a message
// but its time still counts.
void speed(const picture& p, const std::string& folder)
{
    t_image image = to_bitmap(p.rows, p.palette, p.palette_rgb);
    t_png_options settings;
    settings.level = 6;
    settings.depth = p.palette ? 8 : 24;
    std::string ours = folder + "/kelvane.png", theirs = folder + "/libpng.png", converted = folder + "/converted.png";

    double encode_ours = best_seconds([&] {
        platform::File out = platform::File::create(ours);
        if (!png_save(settings, image, "", out))
            std::fprintf(stderr, "png_save failed\n");
    });
    double encode_theirs = best_seconds([&] {
        if (!libpng_encode(theirs, p.rows, width, height, p.palette, p.palette_rgb, 6))
            std::fprintf(stderr, "libpng_encode failed\n");
    });
    // Both decoders read the same file, libpng's.
    double decode_ours = best_seconds([&] {
        platform::File in = platform::File::open_read(theirs);
        t_image loaded;
        if (png_load(loaded, in) != t_png_read_status::ok)
            std::fprintf(stderr, "png_load failed\n");
        // Each try loads a new image, so it must be released within the try, or nine decoded
        // pictures would pile up. The release is therefore part of the time, as page_free is for
        // libpng below.
        release_image(loaded);
    });
    double decode_theirs = best_seconds([&] {
        std::uint8_t* decoded = nullptr;
        if (!libpng_decode(theirs, decoded))
            std::fprintf(stderr, "libpng_decode failed\n");
        platform::page_free(decoded);
    });
    double convert_ours = best_seconds([&] {
        platform::File in = platform::File::open_read(theirs);
        t_image loaded;
        if (png_load(loaded, in) != t_png_read_status::ok)
            std::fprintf(stderr, "png_load failed\n");
        record_loaded_image(loaded);
        platform::File out = platform::File::create(converted);
        if (!png_save(settings, loaded, "", out))
            std::fprintf(stderr, "png_save failed\n");
        release_image(loaded);
    });
    // Same source, same output path and same level as the conversion above, so that the ratio
    // compares like with like.
    double convert_theirs = best_seconds([&] {
        if (!libpng_convert(theirs, converted, 6))
            std::fprintf(stderr, "libpng_convert failed\n");
    });
    // Gives an empty string for pictures without targets, so one format serves all of them. The
    // text only states the target; nothing here compares the ratio with it.
    auto target = [&](const char* text) { return p.targets ? text : ""; };
    std::printf("%-10s encode:     kelvane %7.1f ms  libpng %7.1f ms  ratio %.2f\n", p.name, 1e3 * encode_ours,
                1e3 * encode_theirs, encode_ours / encode_theirs);
    std::printf("%-10s decode:     kelvane %7.1f ms  libpng %7.1f ms  ratio %.2f%s\n", p.name, 1e3 * decode_ours,
                1e3 * decode_theirs, decode_ours / decode_theirs, target(" (target <= 0.60)"));
    std::printf("%-10s PNG to PNG: kelvane %7.1f ms  libpng %7.1f ms  ratio %.2f%s\n", p.name, 1e3 * convert_ours,
                1e3 * convert_theirs, convert_ours / convert_theirs, target(" (target <= 0.50)"));
    release_image(image);
}

// Saves the picture at each level, then sets the file's size against the one size_with_zlib
// computes from that same file.
void sizes(const picture& p, const std::string& folder)
{
    t_image image = to_bitmap(p.rows, p.palette, p.palette_rgb);
    std::string ours = folder + "/kelvane.png";
    for (int level : {6, 9}) {
        t_png_options settings;
        settings.level = static_cast<std::uint8_t>(level);
        settings.depth = p.palette ? 8 : 24;
        double seconds = best_seconds(
            [&] {
                platform::File out = platform::File::create(ours);
                png_save(settings, image, "", out);
            },
            3);
        // Every try creates the file anew, so this reads what the last one wrote.
        bytes file = file_bytes(ours);
        std::uint64_t zlib_size = size_with_zlib(file, level, !p.palette);
        std::printf("%-10s level %d: kelvane %9zu bytes (%7.1f ms)  zlib %9llu bytes  ratio %.4f%s\n", p.name, level,
                    file.size(), 1e3 * seconds, static_cast<unsigned long long>(zlib_size),
                    double(file.size()) / double(zlib_size), p.targets ? " (target <= 1.02)" : "");
    }
    release_image(image);
}

}  // namespace

int main()
{
    std::string folder = (std::filesystem::temp_directory_path() / "kelvane-png-bench").string();
    std::filesystem::create_directories(folder);
    picture pictures[] = {
        {"photo", photo_rows(), false, {}, true},
        {"palette", {}, true, {}, false},
        {"screenshot", screenshot_rows(), false, {}, false},
    };
    // The palette picture is derived from the photo's rows, so it is filled in after the array
    // exists. The call also fills palette_rgb, which to_bitmap needs with these indices.
    pictures[1].rows = palette_rows(pictures[0].rows, pictures[1].palette_rgb);
    std::printf("%d x %d, best of %d runs, level 6\n", width, height, runs);
    for (const picture& p : pictures)
        speed(p, folder);
    std::printf("file sizes, best time of 3 runs\n");
    for (const picture& p : pictures)
        sizes(p, folder);
    // Removes the folder with everything in it, including files left by an interrupted run.
    std::filesystem::remove_all(folder);
    return 0;
}
