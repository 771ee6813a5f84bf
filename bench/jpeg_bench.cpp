// JPEG work on a photo-like 4000 × 3000 picture beside libjpeg-turbo's own
// tools doing the same: decoding (djpeg to BMP), encoding at quality 75 with
// 2 × 2 luminance sampling and optimised Huffman tables (cjpeg -optimize,
// since our writer always optimises), and the lossless right turn with every
// marker kept (jpegtran -rotate 90 -optimize -copy all, optimised for the
// same reason). Times are the best of several runs; the tools' include
// starting a process and, for cjpeg, reading its PPM input.
//
// Usage: jpeg_bench [runs]
#include "formats/jpeg.h"
#include "run/image_steps.h"
#include "tests/support/temp_dir.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

using namespace kelvane;

namespace {

// Paints one picture, saves it as a JPEG and a PPM in a temporary folder, then times three jobs,
// each done in this process and by a command-line tool on the same input. The two source files
// have to exist before the first timing. One settings object serves the whole run and is changed
// between the jobs, so their order matters: quality 90 for the source, 75 for the encoding, and
// the rotation last.
constexpr int width = 4000;
constexpr int height = 3000;

// Keeps the shortest run, the one least disturbed by other work on the machine. A failed run ends
// the program, so no ratio is printed from work that was not done. It needs at least one run, or
// it would return the starting 1e30.
double seconds(const std::function<bool()>& work, int runs)
{
    double best = 1e30;
    for (int run = 0; run < runs; ++run) {
        auto start = std::chrono::steady_clock::now();
        if (!work()) {
            std::fprintf(stderr, "a run failed\n");
            std::exit(1);
        }
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

// True only for exit status 0. A tool that is not installed makes the shell return another status,
// which seconds treats as a failed run.
bool tool(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// Smooth shading, edges and grain in each channel, like a photograph.
void paint(t_image& image)
{
    // One table of two added sine waves, within -100 to 100, read along x and along y. The largest
    // index used is 4099 of 7000 entries, so the remainder never wraps at this size.
    std::vector<int> wave(width + height);
    for (std::size_t i = 0; i < wave.size(); ++i)
        wave[i] = static_cast<int>(70 * std::sin(static_cast<double>(i) * 0.013) +
                                   30 * std::sin(static_cast<double>(i) * 0.071));
    const std::uint64_t stride = row_stride(width, 24);
    std::uint32_t grain = 12345;
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = image.pixels + stride * static_cast<std::uint64_t>(y);
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) {
                // A linear congruential generator from a fixed start, so each run paints the same
                // picture. Its low bits repeat quickly, so the grain is taken from the top four: 0
                // to 15, less 8.
                grain = grain * 1664525u + 1013904223u;
                // Tiles of 300 x 200 that alternate between 0 and 40: x = 300, y = 0 gives 40, and
                // x = 300, y = 200 gives 0 again.
                int edge = ((x / 300 + y / 200) % 2) * 40;
                int value = 100 + wave[static_cast<std::size_t>(x + c * 50) % wave.size()] / 2 +
                            wave[static_cast<std::size_t>(y + c * 90) % wave.size()] / 2 + edge +
                            static_cast<int>(grain >> 28) - 8;
                // The sum runs from 100 - 50 - 50 - 8 = -8 to 100 + 50 + 50 + 40 + 7 = 247, so the
                // lower bound is the one that matters; -8 would wrap to 248.
                row[3 * x + c] = static_cast<std::uint8_t>(std::clamp(value, 0, 255));
            }
    }
}

// PPM wants the top row first and red, green, blue without padding, so rows are read from the last
// to the first and the outer channels swapped.
bool write_ppm(const t_image& image, const std::string& path)
{
    platform::File out = platform::File::create(path);
    const std::string head = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    if (!out.write(head.data(), head.size()))
        return false;
    const std::uint64_t stride = row_stride(width, 24);
    std::vector<std::uint8_t> line(3 * width);
    for (int y = height - 1; y >= 0; --y) {
        const std::uint8_t* row = image.pixels + stride * static_cast<std::uint64_t>(y);
        for (int x = 0; x < width; ++x) {
            line[3 * x] = row[3 * x + 2];
            line[3 * x + 1] = row[3 * x + 1];
            line[3 * x + 2] = row[3 * x];
        }
        if (!out.write(line.data(), line.size()))
            return false;
    }
    // A failure reported only at closing counts as a failed write too.
    return out.close();
}

// Takes seconds and prints milliseconds. A ratio below 1 means ours is faster: 90 ms against 100
// ms gives 0.900.
void report(const char* what, double ours, double theirs)
{
    std::printf("%-34s ours %7.1f ms   tool %7.1f ms   ratio %.3f\n", what, 1000 * ours, 1000 * theirs, ours / theirs);
}

}  // namespace

int main(int argc, char** argv)
{
    // atoi gives 0 for text that is no number, which is raised to the one run that seconds needs.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    TempDir dir;
    const std::string source = dir.file("source.jpg");
    const std::string ppm = dir.file("source.ppm");
    const std::string out = dir.file("out.jpg");

    t_image picture;
    auto block = allocate_image(width, height, 24);
    if (!block)
        return 1;
    replace_image(picture, std::move(*block));
    paint(picture);
    t_settings settings;
    settings.jpeg_quality = 90;
    settings.jpeg_sampling = 2;
    settings.jpeg_markers = t_jpeg_markers::keep_all;
    {
        // The JPEG is closed before any timing, so that both the decoder and the tools read a
        // complete file.
        platform::File file = platform::File::create(source);
        if (!jpeg_save(jpeg_options(settings), picture, {}, file) || !file.close() || !write_ppm(picture, ppm))
            return 1;
    }
    // Matches cjpeg's -quality 75; the sampling of 2 set above stays in force and matches its
    // -sample 2x2.
    settings.jpeg_quality = 75;
    std::printf("%d x %d, best of %d runs\n", width, height, runs);

    // Opening the file and releasing the image are inside the timing. The release comes before the
    // return, so a failed load goes through it as well.
    const double decode = seconds(
        [&] {
            platform::File file = platform::File::open_read(source);
            t_image image;
            bool loaded = jpeg_load(image, file) == t_jpeg_status::ok;
            release_image(image);
            return loaded;
        },
        runs);
    report("decode (djpeg -bmp)", decode,
           seconds([&] { return tool("djpeg -bmp -outfile /dev/null " + source); }, runs));

    const double encode = seconds(
        [&] {
            platform::File file = platform::File::create(out);
            return jpeg_save(jpeg_options(settings), picture, {}, file) && file.close();
        },
        runs);
    report("encode q75 (cjpeg -optimize)", encode,
           seconds([&] { return tool("cjpeg -quality 75 -sample 2x2 -optimize -outfile " + out + " " + ppm); }, runs));

    // Set only now, after the encoding has been timed. The markers setting from the start still
    // holds and matches jpegtran's -copy all.
    settings.rotate_on = 1;
    settings.rotation = t_rotation::right90;
    const double turn = seconds(
        [&] {
            platform::File file = platform::File::create(out);
            return jpeg_transform(jpeg_transform_options(settings), source, file) == t_jpeg_transform_status::ok &&
                   file.close();
        },
        runs);
    report(
        "rotate 90 (jpegtran -optimize)", turn,
        seconds([&] { return tool("jpegtran -rotate 90 -optimize -copy all -outfile " + out + " " + source); }, runs));
    release_image(picture);
    return 0;
}
