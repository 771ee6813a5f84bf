// The two ways the image data is inflated: libdeflate in one call for a
// stream that holds exactly the rows, zlib row by row for any other. Every
// file decodes to the same result either way (the same image, or the same
// failure status), and takes the route its stream calls for.
#include "formats/png.h"
#include "formats/png_chunk.h"
#include "tests/formats/png_test_files.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace kelvane {

namespace {

using route = t_png_inflate_route;
using status = t_png_read_status;

struct decoded {
    bool ok = false;
    status result = status::ok;
    route taken = route::none;
    bytes block;  // header, palette and rows of the image
};

decoded decode(const TempDir& dir, const bytes& file, bool streaming_only)
{
    platform::File in = platform::File::open_read(dir.write("route.png", file));
    t_png_reader reader{};
    reader.streaming_only = streaming_only;
    t_image image;
    decoded out;
    out.ok = png_read(reader, image, in);
    out.result = reader.status;
    out.taken = reader.inflated_by;
    if (out.ok) {
        record_loaded_image(image);
        std::uint64_t size = *image_block_size(bitmap_header_size + palette_bytes(image.bit_count), image.width,
                                               image.height, image.bit_count);
        out.block.assign(image.header, image.header + size);
        release_image(image);
    }
    return out;
}

// Both routes agree, and the default one is `expected`.
void expect_same_either_way(const TempDir& dir, const bytes& file, route expected)
{
    decoded whole = decode(dir, file, false);
    decoded streamed = decode(dir, file, true);
    EXPECT_EQ(whole.ok, streamed.ok);
    EXPECT_EQ(whole.result, streamed.result);
    EXPECT_EQ(whole.block, streamed.block);
    EXPECT_EQ(whole.taken, expected);
    if (streamed.taken != route::none) {
        EXPECT_EQ(streamed.taken, route::streaming);
    }
}

// Filtered rows of a w × h 8-bit RGB image with every filter type in turn.
bytes rgb_rows(std::uint32_t w, std::uint32_t h)
{
    bytes rows;
    std::uint32_t seed = 5;
    for (std::uint32_t y = 0; y < h; ++y) {
        rows.push_back(static_cast<std::uint8_t>(y % 5));
        for (std::uint32_t i = 0; i < 3 * w; ++i) {
            seed = seed * 1664525 + 1013904223;
            rows.push_back(static_cast<std::uint8_t>(seed >> 29));
        }
    }
    return rows;
}

bytes rgb_file(const bytes& stream, std::uint32_t w = 40, std::uint32_t h = 30, std::uint8_t interlace = 0)
{
    return png_file{}.ihdr(w, h, 8, 2, interlace).chunk("IDAT", stream).iend().data;
}

bytes head_of(const bytes& data, std::size_t length)
{
    return bytes(data.begin(), data.begin() + static_cast<long>(length));
}

// A zlib header with the check bits made right for the given CMF and FLG.
bytes zlib_header(std::uint8_t cmf, std::uint8_t flags)
{
    flags = static_cast<std::uint8_t>(flags & 0xE0);
    flags = static_cast<std::uint8_t>(flags + (31 - (cmf * 256 + flags) % 31) % 31);
    return {cmf, flags};
}

// Bytes of Adam7 rows for a w × h RGB image (filter None).
std::size_t interlaced_rgb_bytes(std::uint32_t w, std::uint32_t h)
{
    std::size_t total = 0;
    for (int p = 0; p < png_pass_count; ++p) {
        std::uint32_t pw = png_pass_width(p, w), ph = png_pass_height(p, h);
        if (pw && ph)
            total += (3 * std::size_t{pw} + 1) * ph;
    }
    return total;
}

struct route_case {
    const char* name;
    std::function<bytes()> make;
    route expected;
};

const route_case route_cases[] = {
    {"exact stream", [] { return rgb_file(zlib_compress(rgb_rows(40, 30))); }, route::whole_buffer},
    {"exact stream of stored blocks", [] { return rgb_file(zlib_compress(rgb_rows(40, 30), 0)); }, route::whole_buffer},
    // 4 MiB of rows at most are inflated whole; more go row by row, so that
    // a large picture never holds its rows twice.
    {"exact stream of 4 MiB of rows", [] { return rgb_file(zlib_compress(rgb_rows(1023, 1366)), 1023, 1366); },
     route::whole_buffer},
    {"exact stream of a row more", [] { return rgb_file(zlib_compress(rgb_rows(1023, 1367)), 1023, 1367); },
     route::streaming},
    {"exact stream over 7-byte IDAT chunks",
     [] {
         bytes stream = zlib_compress(rgb_rows(40, 30), 9);
         png_file file;
         file.ihdr(40, 30, 8, 2);
         for (std::size_t at = 0; at < stream.size(); at += 7)
             file.chunk("IDAT", bytes(stream.begin() + static_cast<long>(at),
                                      stream.begin() + static_cast<long>(std::min(stream.size(), at + 7))));
         return file.iend().data;
     },
     route::whole_buffer},
    {"exact interlaced stream",
     [] {
         bytes rows(interlaced_rgb_bytes(13, 11));
         for (std::size_t i = 0; i < rows.size(); ++i)
             rows[i] = static_cast<std::uint8_t>(i * 7);
         // Every row's filter byte: None where the scheme would put a large value.
         std::size_t at = 0;
         for (int p = 0; p < png_pass_count; ++p) {
             std::uint32_t pw = png_pass_width(p, 13), ph = png_pass_height(p, 11);
             for (std::uint32_t r = 0; pw && r < ph; ++r, at += 3 * std::size_t{pw} + 1)
                 rows[at] = static_cast<std::uint8_t>(r % 5);
         }
         return rgb_file(zlib_compress(rows), 13, 11, 1);
     },
     route::whole_buffer},
    {"complete stream with half the rows", [] { return rgb_file(zlib_compress(head_of(rgb_rows(40, 30), 121 * 15))); },
     route::streaming},
    {"complete stream ending inside a row",
     [] { return rgb_file(zlib_compress(head_of(rgb_rows(40, 30), 121 * 15 + 50))); }, route::streaming},
    {"complete interlaced stream ending in pass 4",
     [] { return rgb_file(zlib_compress(bytes(interlaced_rgb_bytes(13, 11) / 3, 1)), 13, 11, 1); }, route::streaming},
    {"empty stream", [] { return rgb_file(zlib_compress({})); }, route::streaming},
    {"stream running on past the rows",
     [] {
         bytes rows = rgb_rows(40, 30);
         rows.insert(rows.end(), 300, 9);
         return rgb_file(zlib_compress(rows));
     },
     route::streaming},
    {"wrong checksum after complete rows",
     [] {
         bytes stream = zlib_compress(rgb_rows(40, 30));
         stream.back() ^= 0x40;
         return rgb_file(stream);
     },
     route::streaming},
    {"checksum missing after complete rows",
     [] {
         bytes stream = zlib_compress(rgb_rows(40, 30));
         stream.resize(stream.size() - 4);
         return rgb_file(stream);
     },
     route::streaming},
    {"stream cut in the middle", [] { return rgb_file(head_of(zlib_compress(rgb_rows(40, 30)), 1000)); },
     route::streaming},
    {"damaged block data",
     [] {
         bytes stream = zlib_compress(rgb_rows(40, 30));
         for (std::size_t at = 40; at < 60; ++at)
             stream[at] = 0xFF;
         return rgb_file(stream);
     },
     route::streaming},
    // Every chunk's CRC is checked before its data reaches zlib, also when
    // zlib reads the run from the file as it goes.
    {"damaged block data, then a chunk with a wrong CRC",
     [] {
         bytes stream = zlib_compress(rgb_rows(40, 30));
         for (std::size_t at = 40; at < 60; ++at)
             stream[at] = 0xFF;
         const bytes rest(stream.begin() + 100, stream.end());
         bytes wrong = {0, 0, 0, 0, 'I', 'D', 'A', 'T'};
         wrong[0] = static_cast<std::uint8_t>(rest.size() >> 24);
         wrong[1] = static_cast<std::uint8_t>(rest.size() >> 16);
         wrong[2] = static_cast<std::uint8_t>(rest.size() >> 8);
         wrong[3] = static_cast<std::uint8_t>(rest.size());
         wrong.insert(wrong.end(), rest.begin(), rest.end());
         wrong.insert(wrong.end(), {1, 2, 3, 4});
         return png_file{}.ihdr(40, 30, 8, 2).chunk("IDAT", head_of(stream, 100)).raw(wrong).iend().data;
     },
     route::none},
    {"reserved block type",
     [] {
         bytes stream = zlib_header(0x78, 0);
         stream.push_back(0x07);  // final block, type 3
         stream.resize(40, 0);
         return rgb_file(stream);
     },
     route::streaming},
    {"preset dictionary asked for",
     [] {
         bytes stream = zlib_compress(rgb_rows(40, 30));
         bytes head = zlib_header(0x78, 0x20);
         stream[0] = head[0];
         stream[1] = head[1];
         return rgb_file(stream);
     },
     route::streaming},
    {"window above 32 KiB",
     [] {
         bytes stream = zlib_compress(rgb_rows(40, 30));
         bytes head = zlib_header(0x88, stream[1]);
         stream[0] = head[0];
         stream[1] = head[1];
         return rgb_file(stream);
     },
     route::streaming},
    {"not deflate",
     [] {
         bytes stream = zlib_compress(rgb_rows(40, 30));
         bytes head = zlib_header(0x79, stream[1]);
         stream[0] = head[0];
         stream[1] = head[1];
         return rgb_file(stream);
     },
     route::streaming},
    {"header check bits wrong",
     [] {
         bytes stream = zlib_compress(rgb_rows(40, 30));
         stream[1] ^= 1;
         return rgb_file(stream);
     },
     route::streaming},
    // 3000 × 3000 needs 9 MB of rows; 30 bytes of stream can hold at most
    // 31 KB, so no buffer is tried.
    {"huge image, tiny stream", [] { return png_file{}.ihdr(3000, 3000, 8, 0).idat(bytes(3001 * 2, 0)).iend().data; },
     route::streaming},
};

}  // namespace

TEST(PngInflateRoute, EveryStreamDecodesAsZlibRowByRowWouldDecodeIt)
{
    TempDir dir;
    for (const route_case& c : route_cases) {
        SCOPED_TRACE(c.name);
        expect_same_either_way(dir, c.make(), c.expected);
    }
}

TEST(PngInflateRoute, WriterOutputOfEveryModeTakesTheWholeBuffer)
{
    TempDir dir;
    for (int bits : {1, 4, 8, 24}) {
        for (bool interlace : {false, true}) {
            SCOPED_TRACE(testing::Message() << bits << " bits, interlace " << interlace);
            auto block = allocate_image(23, 17, bits);
            ASSERT_TRUE(block);
            t_image image;
            replace_image(image, std::move(*block));
            for (std::uint64_t i = 0; i < row_stride(23, bits) * 17; ++i)
                image.pixels[i] = static_cast<std::uint8_t>(i * 13 / 7);
            t_png_options options;
            options.depth = static_cast<std::uint8_t>(bits);
            options.level = 0;
            options.interlace = interlace;
            std::string path = dir.file("written.png");
            {
                platform::File out = platform::File::create(path);
                ASSERT_TRUE(png_save(options, image, "", out));
            }
            release_image(image);
            expect_same_either_way(dir, read_file_bytes(path), route::whole_buffer);
        }
    }
}

// Random damage inside the image data of well-formed files, with the chunk
// CRCs made right again so that it reaches the inflate.
TEST(PngInflateRoute, DamagedStreamsDecodeTheSameEitherWay)
{
    TempDir dir;
    const bytes originals[] = {
        rgb_file(zlib_compress(rgb_rows(40, 30))),
        rgb_file(zlib_compress(rgb_rows(40, 30), 1)),
        rgb_file(zlib_compress(bytes(interlaced_rgb_bytes(13, 11), 3)), 13, 11, 1),
    };
    std::uint32_t seed = 11;
    for (const bytes& original : originals) {
        const std::size_t idat = 8 + 25;  // signature, IHDR
        const std::uint32_t length = png_get_u32(original.data() + idat);
        for (int round = 0; round < 100; ++round) {
            bytes changed = original;
            for (int k = 0; k < 1 + round % 3; ++k) {
                seed = seed * 1664525 + 1013904223;
                std::size_t at = idat + 8 + (seed >> 8) % length;
                changed[at] = static_cast<std::uint8_t>(changed[at] ^ (1 + (seed >> 3) % 255));
            }
            png_put_u32(changed.data() + idat + 8 + length,
                        png_crc_update(png_crc_start(), changed.data() + idat + 4, 4 + std::uint64_t{length}));
            decoded whole = decode(dir, changed, false);
            decoded streamed = decode(dir, changed, true);
            ASSERT_EQ(whole.ok, streamed.ok) << "round " << round;
            ASSERT_EQ(whole.result, streamed.result) << "round " << round;
            ASSERT_EQ(whole.block, streamed.block) << "round " << round;
        }
    }
}

// The one kind of stream the two inflates judge differently: a dynamic
// block that declares more than the 286 literal/length codes the format
// allows, here 287 (225 of 8 bits, 62 of 9 bits; two distance codes of 1
// bit), coding the row 0, 65 of a 1 × 1 gray image. zlib refuses the
// declaration; libdeflate reads the unused code and decodes the row.
TEST(PngInflateRoute, ExcessCodeCountIsDecodedByTheWholeBufferInflate)
{
    const bytes stream = {
        0x78, 0x01, 0xf5, 0xc1, 0x01, 0x40, 0x10, 0x00, 0x00, 0x00, 0x90, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa,
        0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa,
        0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa,
        0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xfe, 0xff, 0xff, 0xff, 0xff,
        0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x1f, 0x00, 0xc1, 0x87, 0x00, 0x43, 0x00, 0x42,
    };
    TempDir dir;
    bytes file = png_file{}.ihdr(1, 1, 8, 0).chunk("IDAT", stream).iend().data;
    decoded whole = decode(dir, file, false);
    EXPECT_EQ(whole.taken, route::whole_buffer);
    ASSERT_TRUE(whole.ok) << static_cast<int>(whole.result);
    EXPECT_EQ(whole.block.at(bitmap_header_size + 1024), 65);
    decoded streamed = decode(dir, file, true);
    EXPECT_FALSE(streamed.ok);
    EXPECT_EQ(streamed.result, status::inflate_failed);
}

}  // namespace kelvane
