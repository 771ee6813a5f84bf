// Loads any bytes as a PNG file and writes back whatever loads, in the
// image's own mode and as interlaced gray. Whatever libdeflate inflated in
// one call is inflated again by zlib row by row, and the two must agree. One
// difference is known: a dynamic block that declares more than 286
// literal/length or 30 distance codes, which zlib refuses and libdeflate
// reads (tests/formats/png_inflate_route_test.cpp).
// Every other input size composites transparency onto a colour, gray or
// not, so the compositing routines and the tRNS look ahead are reached.
#include "formats/png.h"
#include "formats/png_reader.h"
#include "fuzz/fuzz_input.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

using namespace kelvane;

namespace {

void write_back(const t_image& image)
{
    t_png_options options;
    options.level = 1;
    options.comment_on = true;
    options.depth = image.bit_count;
    platform::File sink = platform::File::create("/dev/null");
    png_save(options, image, "a\r\nb", sink);
    options.gray = true;
    options.interlace = true;
    options.depth = 8;
    png_save(options, image, "", sink);
}

void choose_compositing(t_png_reader& reader, std::size_t size)
{
    reader.composite = size % 2 == 1;
    const std::uint8_t gray = size % 4 == 1 ? 0x80 : 0x40;
    reader.background[0] = gray;
    reader.background[1] = gray;
    reader.background[2] = size % 4 == 1 ? gray : 0xC0;
}

std::uint64_t block_size(const t_image& image)
{
    return *image_block_size(bitmap_header_size + palette_bytes(image.bit_count), image.width, image.height,
                             image.bit_count);
}

// The same file through zlib's streaming inflate alone.
void expect_same_by_streaming(const std::uint8_t* data, std::size_t size, t_png_read_status status, bool loaded,
                              const t_image& image)
{
    platform::File in = open_fuzz_input(data, size, ".png");
    t_png_reader reader{};
    choose_compositing(reader, size);
    reader.streaming_only = true;
    t_image streamed;
    bool streamed_loaded = png_read(reader, streamed, in);
    if (streamed_loaded)
        record_loaded_image(streamed);
    if (reader.status != status || streamed_loaded != loaded ||
        (loaded && std::memcmp(streamed.header, image.header, block_size(image)) != 0))
        __builtin_trap();
    release_image(streamed);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    platform::File in = open_fuzz_input(data, size, ".png");
    if (!in.is_open())
        return 0;
    t_png_reader reader{};
    choose_compositing(reader, size);
    t_image image;
    bool loaded = png_read(reader, image, in);
    if (loaded)
        record_loaded_image(image);
    if (reader.inflated_by == t_png_inflate_route::whole_buffer)
        expect_same_by_streaming(data, size, reader.status, loaded, image);
    if (loaded) {
        if (small_enough_to_write_back(image))
            write_back(image);
        release_image(image);
    }
    return 0;
}
