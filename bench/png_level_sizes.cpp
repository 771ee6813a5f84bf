// The PNG writer's files, level by level, against libpng's at the same level
// (its adaptive filters, zlib at the level, Z_FILTERED) on the benchmark
// pictures: photo-like RGB with shared grain, noise (grain drawn for each
// channel on its own, as a camera's), screenshot-like RGB, the photo as a
// palette image; and on any PNG files named on the command line (read as
// 8-bit RGB), such as real photographs and screenshots.
//
// 1. For each level 1..9 and picture: libpng's size and time; the writer's
//    (png_save: filters, deflate in pieces, the file) size and time; and
//    zlib at the level deflating the writer's own filtered rows, which shows
//    how much of a difference is the filters' and how much the deflate's.
//    Target: every file at most libpng's size, and at level 6 the photo's
//    time at most 0.5x libpng's.
// 2. The trade-off of writing while compressing, at level 6: one libdeflate
//    call over the whole picture (the writer before it wrote in pieces),
//    pieces of 256 KB, 1 MB and 4 MB joined, and zlib's streaming deflate as
//    libpng calls it. Target: 1 MB pieces within 0.5 % of the one call.
#include "bench/png_bench_images.h"
#include "bench/png_libpng_reference.h"
#include "formats/png.h"
#include "formats/png_chunk.h"
#include "formats/png_deflate_stream.h"
#include "formats/png_writer.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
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
// The writer's libdeflate levels at level 6, as formats/png_write.cpp holds them.
constexpr t_png_deflate_levels writer_level_6{6, 7, true};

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
    std::string name;
    bytes rows;
    int width = bench_width, height = bench_height;
    bool palette = false;
    bytes palette_rgb;
    bytes filtered;  // the writer's rows with their filter bytes
    std::uint64_t other_bytes = 0;  // the writer's file but its image data
};

// The picture as the program's bottom-up bitmap; the caller releases it.
t_image bitmap(const picture& p)
{
    const int bits = p.palette ? 8 : 24;
    auto block = allocate_image(p.width, p.height, bits);
    t_image image;
    replace_image(image, std::move(*block));
    const std::uint64_t stride = row_stride(p.width, bits);
    for (int y = 0; y < p.height; ++y) {
        const std::uint8_t* in = p.rows.data() + std::size_t(y) * p.width * (p.palette ? 1 : 3);
        std::uint8_t* out = image.pixels + (p.height - 1 - y) * stride;
        for (int x = 0; x < p.width; ++x) {
            if (p.palette) {
                out[x] = in[x];
            } else {
                out[3 * x] = in[3 * x + 2];
                out[3 * x + 1] = in[3 * x + 1];
                out[3 * x + 2] = in[3 * x];
            }
        }
    }
    for (std::size_t i = 0; p.palette && i < p.palette_rgb.size() / 3; ++i) {
        image.palette[4 * i] = p.palette_rgb[3 * i + 2];
        image.palette[4 * i + 1] = p.palette_rgb[3 * i + 1];
        image.palette[4 * i + 2] = p.palette_rgb[3 * i];
    }
    return image;
}

// The writer's file at the level; its size.
std::uint64_t writer_size(const t_image& image, int level, const std::string& path)
{
    t_png_options options;
    options.level = static_cast<std::uint8_t>(level);
    options.depth = image.bit_count;
    {
        platform::File out = platform::File::create(path);
        png_save(options, image, "", out);
    }
    return std::filesystem::file_size(path);
}

// The writer's file at level 0 gives its filtered rows (the stored blocks
// inflated) and the size of everything but the image data.
void take_writer_rows(picture& p, const t_image& image, const std::string& path)
{
    writer_size(image, 0, path);
    bytes file = file_bytes(path), stream;
    for (std::size_t at = 8; at + 12 <= file.size();) {
        std::uint32_t length = png_get_u32(file.data() + at);
        if (std::string(file.begin() + at + 4, file.begin() + at + 8) == "IDAT")
            stream.insert(stream.end(), file.begin() + at + 8, file.begin() + at + 8 + length);
        else
            p.other_bytes += 12 + length;
        at += 12 + std::size_t{length};
    }
    p.filtered.resize(std::uint64_t{3} * p.width * p.height + p.height);
    uLongf size = p.filtered.size();
    uncompress(p.filtered.data(), &size, stream.data(), stream.size());
    p.filtered.resize(size);
}

// The image data compressed in pieces as the writer does; the file's size.
std::uint64_t pieces_size(const picture& p, t_png_deflate_levels levels, int level, std::uint64_t piece,
                          const char* path)
{
    t_png_deflate_stream stream;
    stream.start(levels, level, piece);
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

int main(int argc, char** argv)
{
    const std::string folder = std::filesystem::temp_directory_path().string();
    const std::string path = folder + "/kelvane-level-sizes.png";
    const std::string libpng_path = folder + "/kelvane-level-sizes-libpng.png";
    std::vector<picture> pictures(4);
    pictures[0].name = "photo";
    pictures[0].rows = photo_rows();
    pictures[1].name = "noise";
    pictures[1].rows = grain_rows();
    pictures[2].name = "screenshot";
    pictures[2].rows = screenshot_rows();
    pictures[3].name = "palette";
    pictures[3].palette = true;
    pictures[3].rows = palette_rows(pictures[0].rows, pictures[3].palette_rgb);
    for (int i = 1; i < argc; ++i) {
        picture p;
        p.name = std::filesystem::path(argv[i]).stem().string();
        if (!libpng_read_rgb(argv[i], p.rows, p.width, p.height)) {
            std::fprintf(stderr, "cannot read %s\n", argv[i]);
            return 2;
        }
        pictures.push_back(std::move(p));
    }
    std::vector<t_image> images;
    for (picture& p : pictures) {
        images.push_back(bitmap(p));
        take_writer_rows(p, images.back(), path);
    }

    std::printf("best of %d runs; per picture: writer's size and time / libpng's, zlib on the writer's rows / "
                "libpng's size\n",
                runs);
    bool all_met = true;
    for (int level = 1; level <= 9; ++level) {
        std::printf("level %d\n", level);
        for (std::size_t i = 0; i < pictures.size(); ++i) {
            const picture& p = pictures[i];
            const double libpng_ms = best_ms(
                runs, [&] { libpng_encode(libpng_path, p.rows, p.width, p.height, p.palette, p.palette_rgb, level); });
            const std::uint64_t libpng_bytes = std::filesystem::file_size(libpng_path);
            std::uint64_t bytes_out = 0;
            const double ms = best_ms(runs, [&] { bytes_out = writer_size(images[i], level, path); });
            const double size = double(bytes_out) / libpng_bytes, time = ms / libpng_ms;
            const bool met = size <= 1 && (level != 6 || i != 0 || time <= 0.5);
            all_met = all_met && met;
            std::printf("  %-14s libpng %9llu bytes %7.1f ms   writer size %.4f time %.2f   zlib on its rows %.4f%s\n",
                        p.name.c_str(), static_cast<unsigned long long>(libpng_bytes), libpng_ms, size, time,
                        double(zlib_size(p, level)) / libpng_bytes, met ? "" : "  <- not met");
        }
    }

    std::printf("writing while compressing, level 6, size and deflate time against one libdeflate call\n");
    for (const picture& p : pictures) {
        std::uint64_t whole = 0;
        double whole_ms = best_ms(runs, [&] { whole = one_call_size(p, writer_level_6.first); });
        std::printf("  %-14s one call     %9llu bytes %7.1f ms\n", p.name.c_str(),
                    static_cast<unsigned long long>(whole), whole_ms);
        for (std::uint64_t piece : {std::uint64_t{256} << 10, std::uint64_t{1} << 20, std::uint64_t{4} << 20}) {
            std::uint64_t size = 0;
            double ms = best_ms(runs, [&] { size = pieces_size(p, writer_level_6, 6, piece, path.c_str()); });
            std::printf("  %-14s pieces %4lluK  %9llu bytes %7.1f ms  size %.4f%s\n", p.name.c_str(),
                        static_cast<unsigned long long>(piece >> 10), static_cast<unsigned long long>(size), ms,
                        double(size) / whole, piece == png_piece_bytes ? " (the writer's; target <= 1.005)" : "");
            if (piece == png_piece_bytes)
                all_met = all_met && double(size) / whole <= 1.005;
        }
        std::uint64_t z = 0;
        double z_ms = best_ms(runs, [&] { z = zlib_size(p, 6); });
        std::printf("  %-14s zlib 6       %9llu bytes %7.1f ms  size %.4f\n", p.name.c_str(),
                    static_cast<unsigned long long>(z), z_ms, double(z) / whole);
    }
    for (t_image& image : images)
        release_image(image);
    std::filesystem::remove(path);
    std::filesystem::remove(libpng_path);
    std::printf("%s\n", all_met ? "targets met" : "TARGETS NOT MET");
    return all_met ? 0 : 1;
}
