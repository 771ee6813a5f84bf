// The image steps on a 4000 × 3000 photo-like picture, measured beside the
// time libjpeg-turbo needs to decode the same picture from a quality-90 JPEG.
// After the run the ratios to that decode time are printed with their limits.
#include "records/image.h"
#include "records/settings.h"
#include "imaging/rotate.h"
#include "imaging/sharpen.h"
#include "imaging/shrink.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <jpeglib.h>

using namespace kelvane;

namespace {

// Times each image step on one synthetic picture and sets the result against a JPEG decode of that
// picture. The picture and its JPEG are made once and shared; make_image copies the picture into
// blocks of the wanted depth. main registers the benchmarks, the library runs them and hands the
// times to the reporter, and only then can print_ratios divide each by the decode time. The link
// between a benchmark and its limit is its name alone, so the strings in limits and in
// register_benchmarks have to agree.
constexpr std::int32_t picture_width = 4000;
constexpr std::int32_t picture_height = 3000;

// Smooth shading, a few hard edges and fine grain, like a photograph.
std::vector<std::uint8_t> photo_rows()
{
    const std::uint64_t stride = row_stride(picture_width, 24);
    std::vector<std::uint8_t> rows(stride * picture_height);
    // The fixed seed keeps the picture the same from run to run, so ratios can be compared.
    std::mt19937 random(42);
    std::normal_distribution<double> grain(0.0, 4.0);
    for (std::int32_t y = 0; y < picture_height; ++y)
        for (std::int32_t x = 0; x < picture_width; ++x) {
            const double u = x / 400.0;
            const double v = y / 300.0;
            // Cells of 500 x 375 pixels, shifted where column plus row divides by 3: at x = 1500,
            // y = 0 the sum is 3, so blue gains 30 and green loses 20, which gives the hard edges.
            const bool inside = (x / 500 + y / 375) % 3 == 0;
            const double base[3] = {
                110 + 60 * std::sin(u + 0.7 * v) + (inside ? 30 : 0),
                120 + 50 * std::cos(0.8 * u - v) - (inside ? 20 : 0),
                130 + 70 * std::sin(0.5 * u * v + 1.3),
            };
            for (int c = 0; c < 3; ++c) {
                const double value = base[c] + grain(random);
                // The base values stay between 50 and 200, so only extreme grain reaches the
                // clamp; without it 260 would wrap to 4.
                rows[stride * y + 3 * x + c] =
                    static_cast<std::uint8_t>(std::lround(std::fmin(255, std::fmax(0, value))));
            }
        }
    return rows;
}

// Built on the first call and kept. The benchmarks reach it before their loops or with the timer
// paused, so painting it is not measured.
const std::vector<std::uint8_t>& picture()
{
    static const std::vector<std::uint8_t> rows = photo_rows();
    return rows;
}

// Compresses the picture in memory. No call is checked because the standard libjpeg error handler
// ends the process on a fatal error.
std::vector<std::uint8_t> encode_jpeg()
{
    const std::uint64_t stride = row_stride(picture_width, 24);
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr error{};
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // With a null buffer and size 0 the library allocates the output itself and enlarges it as
    // needed; the caller has to free it.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = picture_width;
    cinfo.image_height = picture_height;
    cinfo.input_components = 3;
    // Takes the stored blue, green, red order as it is, without a swapped copy. It has to be set
    // before jpeg_set_defaults, which picks the file's colour space from it.
    cinfo.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&cinfo);
    // Comes after the defaults, which would otherwise put the quality back to 75.
    jpeg_set_quality(&cinfo, 90, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    // The picture is stored bottom row first; the JPEG runs top down.
    while (cinfo.next_scanline < cinfo.image_height) {
        // Scanline 0 is row 2999 of the picture. The cast is there because the libjpeg interface
        // takes non-const rows, though compression only reads them.
        JSAMPROW row =
            const_cast<std::uint8_t*>(picture().data()) + stride * (picture_height - 1 - cinfo.next_scanline);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // The buffer pointer and size are final only after jpeg_finish_compress, so the copy is made
    // here and the library's buffer freed after it.
    std::vector<std::uint8_t> file(buffer, buffer + size);
    std::free(buffer);
    return file;
}

const std::vector<std::uint8_t>& jpeg_file()
{
    static const std::vector<std::uint8_t> file = encode_jpeg();
    return file;
}

// An image of the picture's size: the picture itself at 24 bits, pixel
// bytes taken from it as palette indices at 1, 4 and 8 bits.
t_image make_image(int bit_count)
{
    auto block = allocate_image(picture_width, picture_height, bit_count);
    if (!block)
        throw std::runtime_error("no memory for the picture");
    const std::uint64_t stride = row_stride(picture_width, bit_count);
    const std::uint64_t source_stride = row_stride(picture_width, 24);
    // Copies as many bytes as a row of the target depth holds, so a shallower image gets just the
    // left part of each 24-bit row. Any byte will do as pixel data there.
    for (std::int32_t y = 0; y < picture_height; ++y)
        std::memcpy(block->pixels + stride * y, picture().data() + source_stride * y, stride);
    t_image image;
    image.header = block->header;
    image.palette = block->palette;
    image.pixels = block->pixels;
    record_loaded_image(image);
    return image;
}

void jpeg_decode(benchmark::State& state)
{
    const auto& file = jpeg_file();
    // Allocated once outside the loop, so the reference time is that of decoding and not of
    // getting memory.
    std::vector<std::uint8_t> rows(row_stride(picture_width, 24) * picture_height);
    for (auto _ : state) {
        jpeg_decompress_struct cinfo{};
        jpeg_error_mgr error{};
        cinfo.err = jpeg_std_error(&error);
        jpeg_create_decompress(&cinfo);
        jpeg_mem_src(&cinfo, file.data(), file.size());
        jpeg_read_header(&cinfo, TRUE);
        // Has to stand between jpeg_read_header, which sets a default, and jpeg_start_decompress,
        // which fixes the output format.
        cinfo.out_color_space = JCS_EXT_BGR;
        jpeg_start_decompress(&cinfo);
        const std::uint64_t stride = row_stride(cinfo.output_width, 24);
        while (cinfo.output_scanline < cinfo.output_height) {
            // Writes the rows bottom up, the order the image steps work on.
            JSAMPROW row = rows.data() + stride * (cinfo.output_height - 1 - cinfo.output_scanline);
            jpeg_read_scanlines(&cinfo, &row, 1);
        }
        jpeg_finish_decompress(&cinfo);
        jpeg_destroy_decompress(&cinfo);
        benchmark::DoNotOptimize(rows.data());
    }
}

// Each iteration works on a fresh copy of the picture, made untimed.
template <class Step>
void on_fresh_picture(benchmark::State& state, Step step)
{
    for (auto _ : state) {
        // The step changes the image in place: without a new copy the second shrink to 800 would
        // start from a picture already 800 wide.
        state.PauseTiming();
        t_image image = make_image(24);
        state.ResumeTiming();
        if (!step(image))
            state.SkipWithError("step failed");
        state.PauseTiming();
        release_image(image);
        state.ResumeTiming();
    }
}

void shrink(benchmark::State& state, std::int32_t width, bool quick)
{
    const t_shrink_options options{.size = width, .quick = quick};
    on_fresh_picture(state, [&](t_image& image) { return shrink_image(image, options); });
}

void sharpen(benchmark::State& state)
{
    on_fresh_picture(state, [](t_image& image) { return sharpen_image(image); });
}

// What any step pays before computing anything: a fresh picture-sized block
// from the page allocator, written once, and the release of the block it
// replaces.
void fresh_block(benchmark::State& state)
{
    for (auto _ : state) {
        auto block = allocate_image(picture_width, picture_height, 24);
        if (!block) {
            state.SkipWithError("no memory");
            break;
        }
        // Memory from the system usually costs its time at the first write to each page, so an
        // untouched block would look almost free.
        std::memset(block->pixels, 1, row_stride(picture_width, 24) * picture_height);
        benchmark::DoNotOptimize(block->pixels);
    }
}

// Turning the result again is as much work as turning the original.
void rotate(benchmark::State& state, int bit_count, t_rotate_pixels direction)
{
    // Made once before the timed loop; each turn then works on the result of the one before, so a
    // quarter turn alternates between 4000 x 3000 and 3000 x 4000.
    t_image image = make_image(bit_count);
    for (auto _ : state)
        if (!rotate_image(image, direction))
            state.SkipWithError("rotation failed");
}

// The longest time allowed for a benchmark, as a share of the decode time: with a decode of 50 ms,
// 0.3 allows 15 ms. A ratio of 0 marks an entry that is shown but not judged.
struct t_limit {
    const char* name;
    double ratio;
};

const t_limit limits[] = {
    {"shrink_to_800_exact", 0.3},
    {"shrink_to_800_quick", 0.3},
    {"shrink_4000_to_3999_exact", 1.0},
    {"sharpen", 0.5},
    {"fresh_24_bit_block", 0.0},
    {"rotate_left90/1", 0.3},
    {"rotate_180/1", 0.3},
    {"rotate_right90/1", 0.3},
    {"rotate_left90/4", 0.3},
    {"rotate_180/4", 0.3},
    {"rotate_right90/4", 0.3},
    {"rotate_left90/8", 0.3},
    {"rotate_180/8", 0.3},
    {"rotate_right90/8", 0.3},
    {"rotate_left90/24", 0.3},
    {"rotate_180/24", 0.3},
    {"rotate_right90/24", 0.3},
};

// Prints the usual console output and also keeps one time for each benchmark name, for the table
// at the end.
class t_ratio_reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        // Single runs and the median of repetitions share the same run name, so a later entry
        // replaces an earlier one; other aggregates, such as the mean, are passed over.
        for (const auto& run : runs)
            if (run.run_type == Run::RT_Iteration || run.aggregate_name == "median")
                seconds_[run.run_name.str()] = run.GetAdjustedRealTime();
    }

    void print_ratios() const
    {
        // Without the decode time there is nothing to divide by, as when a filter on the command
        // line leaves that benchmark out. A missing step below only loses its own line.
        const auto decode = seconds_.find("jpeg_decode_q90");
        if (decode == seconds_.end())
            return;
        std::printf("\nRatio to the JPEG decode (%.2f ms):\n", decode->second);
        for (const auto& limit : limits) {
            const auto found = seconds_.find(limit.name);
            if (found == seconds_.end())
                continue;
            // The unit cancels out because every benchmark is registered in milliseconds; one
            // registered in another unit would give a wrong ratio.
            const double ratio = found->second / decode->second;
            if (limit.ratio == 0)
                std::printf("  %-28s %6.3f  (floor of every step that makes a 24-bit picture)\n", limit.name, ratio);
            else
                std::printf("  %-28s %6.3f  (limit %.1f) %s\n", limit.name, ratio, limit.ratio,
                            ratio <= limit.ratio ? "ok" : "OVER");
        }
    }

private:
    // Real time per iteration in the unit of the benchmark, which is milliseconds for all of them
    // here.
    std::map<std::string, double> seconds_;
};

// The arguments after the function are stored and passed to it behind the state at each run.
void register_benchmarks()
{
    benchmark::RegisterBenchmark("jpeg_decode_q90", jpeg_decode)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("shrink_to_800_exact", shrink, 800, false)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("shrink_to_800_quick", shrink, 800, true)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("shrink_4000_to_3999_exact", shrink, 3999, false)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("sharpen", sharpen)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("fresh_24_bit_block", fresh_block)->Unit(benchmark::kMillisecond);
    const std::pair<const char*, t_rotate_pixels> directions[] = {{"rotate_left90", rotate_pixels_left90},
                                                                  {"rotate_180", rotate_pixels_180},
                                                                  {"rotate_right90", rotate_pixels_right90}};
    // Four depths by three directions make twelve names such as rotate_left90/1, spelled as in
    // limits.
    for (int bit_count : {1, 4, 8, 24})
        for (const auto& [name, direction] : directions)
            benchmark::RegisterBenchmark((std::string(name) + "/" + std::to_string(bit_count)).c_str(), rotate,
                                         bit_count, direction)
                ->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv)
{
    // Takes the library's own options, such as the filter, out of the arguments before anything
    // runs.
    benchmark::Initialize(&argc, argv);
    register_benchmarks();
    t_ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // A ratio over its limit shows only as OVER in the text; the exit code stays 0.
    reporter.print_ratios();
    benchmark::Shutdown();
    return 0;
}
