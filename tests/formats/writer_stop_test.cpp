// The writers hear a stop while they write: the JPEG writer at its next row
// or row of blocks (the passes of optimised tables included), the lossless
// rotation likewise, the PNG writer before its next piece. The order is
// forced through the system calls: the stop is asked inside the output's
// first write, and the writer must then end within a write. Sequential JPEG
// output is coded in memory and written at the end, in one write: a stop it
// hears writes nothing.
#include "formats/jpeg.h"
#include "formats/jpeg_tables.h"
#include "formats/png_writer.h"
#include "platform/file.h"
#include "platform/system_calls.h"
#include "records/file_stop.h"
#include "tests/formats/jpeg_fixture.h"
#include "tests/support/temp_dir.h"

#include <atomic>
#include <functional>
#include <gtest/gtest.h>

namespace kelvane {

namespace {

// Counts the writes of outputs; with `stop`, asks it inside the first one.
struct t_stop_at_first_write : platform::t_system_calls {
    std::atomic<bool>* stop = nullptr;
    int writes = 0;
    ssize_t write(int fd, const void* buffer, size_t bytes) override
    {
        if (++writes == 1 && stop)
            *stop = true;
        return t_system_calls::write(fd, buffer, bytes);
    }
};

// Narrow and tall, and noisy: each row of blocks codes to far less than a
// write of the JPEG writer's buffer, and the file takes many writes.
constexpr int width = 64;
constexpr int height = 8192;

t_image noise_image()
{
    t_image image;
    auto block = allocate_image(width, height, 24);
    EXPECT_TRUE(block.has_value());
    replace_image(image, std::move(*block));
    std::uint32_t seed = 99;
    for (std::uint64_t i = 0; i < row_stride(width, 24) * height; ++i) {
        seed = seed * 1103515245 + 12345;
        image.pixels[i] = static_cast<std::uint8_t>(seed >> 16);
    }
    return image;
}

t_picture noise_picture()
{
    t_picture picture{width, height, 3, t_bytes(static_cast<std::size_t>(width) * height * 3)};
    std::uint32_t seed = 7;
    for (auto& sample : picture.samples) {
        seed = seed * 1103515245 + 12345;
        sample = static_cast<std::uint8_t>(seed >> 16);
    }
    return picture;
}

struct t_writer_case {
    const char* name;
    // Writes the output; true when it says it stopped, false when it says
    // it wrote the whole file (a test failure otherwise).
    std::function<bool(platform::File& output)> write;
};

TEST(WriterStop, EachWriterEndsWithinAWriteOnceAStopIsAsked)
{
    TempDir dir;
    const t_image image = noise_image();
    const std::string jpeg_path = dir.write("in.jpg", encode_jpeg(noise_picture(), {}));
    const std::vector<t_writer_case> cases = {
        {"progressive jpeg",
         [&](platform::File& output) {
             t_jpeg_options options;
             options.quality = 95;
             options.progressive = true;
             const bool saved = jpeg_save(options, image, {}, output);
             EXPECT_EQ(saved, !stop_requested());
             return !saved;
         }},
        {"png in pieces",
         [&](platform::File& output) {
             t_png_writer writer{};
             writer.piece_bytes = 4096;
             const bool saved = png_write(writer, {}, image, {}, output);
             EXPECT_EQ(writer.status, saved ? t_png_write_status::ok : t_png_write_status::stopped);
             return !saved;
         }},
        {"lossless rotation",
         [&](platform::File& output) {
             t_jpeg_transform_options options;
             options.rotate = true;
             options.rotation = t_rotation::half_turn;
             const t_jpeg_transform_status status = jpeg_transform(options, jpeg_path, output);
             EXPECT_TRUE(status == t_jpeg_transform_status::ok || status == t_jpeg_transform_status::stopped);
             return status == t_jpeg_transform_status::stopped;
         }},
    };
    for (const t_writer_case& c : cases) {
        SCOPED_TRACE(c.name);
        int whole_writes = 0;
        for (const bool asked : {false, true}) {
            SCOPED_TRACE(asked ? "stop asked at the first write" : "no stop");
            std::atomic<bool> stop{false};
            t_stop_watch watch(stop);
            t_stop_at_first_write calls;
            calls.stop = asked ? &stop : nullptr;
            platform::t_system_calls_swap swap(calls);
            platform::File output = platform::File::create(dir.file(std::string(c.name) + ".out"));
            EXPECT_EQ(c.write(output), asked);
            if (!asked) {
                whole_writes = calls.writes;
                EXPECT_GE(whole_writes, 6);
            } else {
                EXPECT_LE(calls.writes, 2) << "of " << whole_writes << " writes for the whole file";
            }
        }
    }
}

// Sequential JPEG output, coded in memory with the standard tables and then
// given optimised ones, whole picture or row by row from a JPEG, and the
// pass that optimises the tables, end once a stop is asked, writing
// nothing; not asked, they write the file in one write.
TEST(WriterStop, SequentialJpegOutputAndItsTablesEndOnceAStopIsAsked)
{
    TempDir dir;
    const t_image image = noise_image();
    const t_bytes jpeg = encode_jpeg(noise_picture(), {});
    const std::string path = dir.write("in.jpg", jpeg);
    const std::vector<t_writer_case> cases = {
        {"whole picture",
         [&](platform::File& output) {
             t_jpeg_options options;
             options.quality = 95;
             return !jpeg_save(options, image, {}, output);
         }},
        {"row by row",
         [&](platform::File& output) {
             platform::File input = platform::File::open_read(path);
             t_jpeg_recode recode;
             const t_jpeg_status status = jpeg_recode({}, {}, {}, input, {}, output, recode);
             EXPECT_TRUE(recode.streamed);
             EXPECT_TRUE(status == t_jpeg_status::ok || status == t_jpeg_status::stopped);
             return status == t_jpeg_status::stopped;
         }},
    };
    for (const t_writer_case& c : cases)
        for (const bool asked : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (asked ? ", asked" : ", not asked"));
            std::atomic<bool> stop{asked};
            t_stop_watch watch(stop);
            t_stop_at_first_write calls;
            platform::t_system_calls_swap swap(calls);
            platform::File output = platform::File::create(dir.file("out.jpg"));
            EXPECT_EQ(c.write(output), asked);
            EXPECT_EQ(calls.writes, asked ? 0 : 1);
            std::vector<std::uint8_t> optimised;
            EXPECT_EQ(jpeg_optimise_tables(jpeg, optimised), !asked);
        }
}

}  // namespace

}  // namespace kelvane
