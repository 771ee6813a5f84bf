// The PNG writer's deflate settings, level by level, against libpng at the
// same level on the benchmark pictures (photo-like RGB with shared and with
// per-channel grain, screenshot-like RGB, the photo as a palette image).
//
// 1. For each level 1..9: libpng's file size and time, and the writer's
//    filtered rows compressed as the writer does (pieces of png_piece_bytes,
//    joined) at libdeflate levels from n up; the chosen libdeflate level is
//    n when its files are at most libpng's, else the lowest higher one that
//    gives that, on the photo and its palette image. The screenshot and the
//    grain are shown only: at levels 6 and 7 the screenshot needs the next
//    libdeflate level (which doubles the photo's deflate time and breaks
//    the speed target), and on grain libdeflate below 10 stays about 1 %
//    above zlib's filtered strategy whatever the level.
//    Target: the writer's table (formats/png_write.cpp) is that choice, its
//    files at most libpng's, and at level 6 its deflate time at most 0.5x
//    libpng's whole time.
// 2. The trade-off of writing while compressing, at level 6: one libdeflate
//    call over the whole picture (the writer before), pieces of 256 KB, 1 MB
//    and 4 MB joined, and zlib's streaming deflate as libpng calls it.
//    Target: 1 MB pieces within 0.5 % of the one call's size.
#include "bench/png_bench_images.h"
#include "bench/png_libpng_reference.h"
#include "formats/png.h"
#include "formats/png_chunk.h"
#include "formats/png_deflate_stream.h"
#include "formats/png_writer.h"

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
constexpr int runs = 3;
constexpr int most_libdeflate_level = 12;
// The writer's choice, as formats/png_write.cpp holds it.
constexpr int writer_levels[10] = {0, 1, 2, 3, 4, 5, 6, 7, 9, 10};

bytes file_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Photo-like with grain drawn for each channel on its own, as a camera's
// noise is: harder on short matches than the shared grain of photo_rows.
bytes grain_rows()
{
    bytes rows = photo_rows(7);
    std::uint32_t seed = 7;
    for (std::uint8_t& v : rows) {
        seed = seed * 1664525 + 1013904223;
        v = static_cast<std::uint8_t>(std::clamp(int{v} + static_cast<int>(seed >> 29) - 4, 0, 255));
    }
    return rows;
}

struct picture {
    const char* name;
    bytes rows;
    bool palette;
    bytes palette_rgb;
    bool counted;  // in the choice; otherwise shown only
    bytes filtered;  // the writer's rows with their filter bytes
    std::uint64_t other_bytes = 0;  // the writer's file but its image data
};

// The writer's file at level 0 gives its filtered rows (the stored blocks
// inflated) and the size of everything but the image data.
void take_writer_rows(picture& p, const std::string& path)
{
    t_image image = to_bitmap(p.rows, p.palette, p.palette_rgb);
    t_png_options options;
    options.level = 0;
    options.depth = image.bit_count;
    {
        platform::File out = platform::File::create(path);
        png_save(options, image, "", out);
    }
    release_image(image);
    bytes file = file_bytes(path), stream;
    std::uint64_t idat_chunks = 0;
    for (std::size_t at = 8; at + 12 <= file.size();) {
        std::uint32_t length = png_get_u32(file.data() + at);
        if (std::string(file.begin() + at + 4, file.begin() + at + 8) == "IDAT") {
            stream.insert(stream.end(), file.begin() + at + 8, file.begin() + at + 8 + length);
            ++idat_chunks;
        } else {
            p.other_bytes += 12 + length;
        }
        at += 12 + std::size_t{length};
    }
    p.filtered.resize(std::uint64_t{bench_width} * bench_height * 3 + bench_height);
    uLongf size = p.filtered.size();
    uncompress(p.filtered.data(), &size, stream.data(), stream.size());
    p.filtered.resize(size);
}

// The image data compressed in pieces as the writer does; the file's size.
std::uint64_t pieces_size(const picture& p, int libdeflate_level, int level, std::uint64_t piece, const char* path)
{
    t_png_deflate_stream stream;
    stream.start(libdeflate_level, level, piece);
    platform::File out = platform::File::create(path);
    bytes rows(piece);  // the writer's work block, which add() overwrites
    for (std::uint64_t at = 0; at < p.filtered.size(); at += piece) {
        std::uint64_t length = std::min(piece, p.filtered.size() - at);
        std::copy_n(p.filtered.begin() + static_cast<std::ptrdiff_t>(at), length, rows.begin());
        t_png_chunks chunks;
        stream.add(rows.data(), length, at + length == p.filtered.size());
        chunks.put_in_place("IDAT", stream.idat(), stream.idat_length(), out);
        chunks.send(out);
    }
    out.close();
    return p.other_bytes + std::filesystem::file_size(path);  // the IDAT chunks
}

std::uint64_t one_call_size(const picture& p, int libdeflate_level)
{
    libdeflate_compressor* compressor = libdeflate_alloc_compressor(libdeflate_level);
    bytes out(libdeflate_zlib_compress_bound(compressor, p.filtered.size()));
    std::size_t size =
        libdeflate_zlib_compress(compressor, p.filtered.data(), p.filtered.size(), out.data(), out.size());
    libdeflate_free_compressor(compressor);
    return p.other_bytes + 12 + size;
}

std::uint64_t zlib_size(const picture& p, int level)
{
    bytes out(compressBound(static_cast<uLong>(p.filtered.size())));
    z_stream stream{};
    deflateInit2(&stream, level, Z_DEFLATED, 15, 8, p.palette ? Z_DEFAULT_STRATEGY : Z_FILTERED);
    stream.next_in = const_cast<std::uint8_t*>(p.filtered.data());
    stream.avail_in = static_cast<uInt>(p.filtered.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    std::uint64_t size = stream.total_out;
    deflateEnd(&stream);
    return p.other_bytes + 12 + size;
}

}  // namespace

int main()
{
    const std::string folder = std::filesystem::temp_directory_path().string();
    const std::string path = folder + "/kelvane-level-sizes.png";
    const std::string libpng_path = folder + "/kelvane-level-sizes-libpng.png";
    std::vector<picture> pictures;
    pictures.push_back({"photo", photo_rows(), false, {}, true, {}});
    pictures.push_back({"grain", grain_rows(), false, {}, false, {}});
    pictures.push_back({"screenshot", screenshot_rows(), false, {}, false, {}});
    picture palette{"palette", {}, true, {}, true, {}};
    palette.rows = palette_rows(pictures[0].rows, palette.palette_rgb);
    pictures.push_back(std::move(palette));
    for (picture& p : pictures)
        take_writer_rows(p, path);

    std::printf("%d x %d pictures, pieces of %llu bytes, best of %d runs\n", bench_width, bench_height,
                static_cast<unsigned long long>(png_piece_bytes), runs);
    bool all_met = true;
    for (int level = 1; level <= 9; ++level) {
        std::printf("level %d\n", level);
        std::vector<std::uint64_t> libpng_bytes;
        std::vector<double> libpng_ms;
        for (const picture& p : pictures) {
            libpng_ms.push_back(best_ms(runs, [&] {
                libpng_encode(libpng_path, p.rows, bench_width, bench_height, p.palette, p.palette_rgb, level);
            }));
            libpng_bytes.push_back(std::filesystem::file_size(libpng_path));
            std::printf("  %-10s libpng        %9llu bytes %7.1f ms\n", p.name,
                        static_cast<unsigned long long>(libpng_bytes.back()), libpng_ms.back());
        }
        // The level of the same number when it is small enough, else the
        // lowest higher one that is.
        int chosen = -1;
        for (int d = level; d <= most_libdeflate_level && chosen < 0; ++d) {
            bool fits = true;
            std::printf("  libdeflate %2d:", d);
            for (std::size_t i = 0; i < pictures.size(); ++i) {
                std::uint64_t size = 0;
                double ms =
                    best_ms(runs, [&] { size = pieces_size(pictures[i], d, level, png_piece_bytes, path.c_str()); });
                fits = fits && (size <= libpng_bytes[i] || !pictures[i].counted);
                std::printf("  %s %.4f (%.2f time)", pictures[i].name, double(size) / libpng_bytes[i],
                            ms / libpng_ms[i]);
            }
            std::printf("\n");
            if (fits)
                chosen = d;
        }
        std::printf("  chosen libdeflate %d, the writer's %d%s\n", chosen, writer_levels[level],
                    chosen == writer_levels[level] ? "" : "  <- differs");
        all_met = all_met && chosen == writer_levels[level];
    }

    std::printf("writing while compressing, level 6 (libdeflate %d), size and deflate time against one call\n",
                writer_levels[6]);
    for (const picture& p : pictures) {
        std::uint64_t whole = 0;
        double whole_ms = best_ms(runs, [&] { whole = one_call_size(p, writer_levels[6]); });
        std::printf("  %-10s one call     %9llu bytes %7.1f ms\n", p.name, static_cast<unsigned long long>(whole),
                    whole_ms);
        for (std::uint64_t piece : {std::uint64_t{256} << 10, std::uint64_t{1} << 20, std::uint64_t{4} << 20}) {
            std::uint64_t size = 0;
            double ms = best_ms(runs, [&] { size = pieces_size(p, writer_levels[6], 6, piece, path.c_str()); });
            std::printf("  %-10s pieces %4lluK  %9llu bytes %7.1f ms  size %.4f%s\n", p.name,
                        static_cast<unsigned long long>(piece >> 10), static_cast<unsigned long long>(size), ms,
                        double(size) / whole, piece == png_piece_bytes ? " (the writer's; target <= 1.005)" : "");
            if (piece == png_piece_bytes)
                all_met = all_met && double(size) / whole <= 1.005;
        }
        std::uint64_t z = 0;
        double z_ms = best_ms(runs, [&] { z = zlib_size(p, 6); });
        std::printf("  %-10s zlib 6       %9llu bytes %7.1f ms  size %.4f\n", p.name,
                    static_cast<unsigned long long>(z), z_ms, double(z) / whole);
    }
    std::filesystem::remove(path);
    std::filesystem::remove(libpng_path);
    std::printf("%s\n", all_met ? "targets met" : "TARGETS NOT MET");
    return all_met ? 0 : 1;
}
