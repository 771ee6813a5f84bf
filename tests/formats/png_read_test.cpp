// The reader's failure table, one crafted file per reachable status, and
// the rules that decide what a damaged or unusual file still gives.
#include "tests/formats/png_test_files.h"

#include <gtest/gtest.h>

#include <functional>

namespace kelvane {

namespace {

using status = t_png_read_status;

// Rows of a w × h 8-bit gray image, filter None, pixel (x, y) = x + 16 y.
bytes gray_rows(std::uint32_t w, std::uint32_t h)
{
    // A row is one filter byte and w samples, so the result holds h × (w + 1) bytes, 20 for a 4 ×
    // 4 image. The cast keeps the low eight bits, so in the 64 × 64 stream the values start again
    // at 0 in row 16.
    bytes rows;
    for (std::uint32_t y = 0; y < h; ++y) {
        rows.push_back(0);
        for (std::uint32_t x = 0; x < w; ++x)
            rows.push_back(static_cast<std::uint8_t>(x + 16 * y));
    }
    return rows;
}

// Ends after the image data, without IEND, so that a case can put its own ending there: a damaged
// IEND, a chunk header, or nothing at all. A caller that wants a file that loads adds iend()
// itself.
png_file gray_file(std::uint32_t w = 4, std::uint32_t h = 4)
{
    return png_file{}.ihdr(w, h, 8, 0).idat(gray_rows(w, h));
}

// The last byte of a chunk belongs to its CRC, so flipping one bit there leaves length, type and
// data as they were. The argument must not be empty. The result goes in through raw(), which takes
// finished chunk bytes.
bytes with_bad_crc(bytes chunk)
{
    chunk.back() ^= 1;
    return chunk;
}

// Gives the eight bytes that open a chunk and nothing of what must follow them. The length is free
// to promise data that never comes: 13 becomes 0, 0, 0, 13, and 0x80000000 becomes 0x80, 0, 0, 0.
bytes length_only(std::uint32_t length, const std::string& type)
{
    bytes out{static_cast<std::uint8_t>(length >> 24), static_cast<std::uint8_t>(length >> 16),
              static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)};
    out.insert(out.end(), type.begin(), type.end());
    return out;
}

// `at` is an offset into the 13 data bytes of IHDR: after four bytes each of width and height come
// depth (8), colour type (9), compression (10), filter (11) and interlace (12). All other fields
// keep the values of a valid 4 × 4 gray image, so only the changed byte can be refused.
bytes ihdr_with(std::size_t at, std::uint8_t value)
{
    bytes data = ihdr_data(4, 4, 8, 0);
    data[at] = value;
    return data;
}

// Entry i is 10i, 10i + 1, 10i + 2, so entry 2 is 20, 21, 22. No two channels or entries are
// equal, which makes a swapped channel or a shifted entry show. From entry 26 on the values would
// wrap.
bytes palette_bytes_rgb(int entries)
{
    bytes out;
    for (int i = 0; i < entries; ++i) {
        out.push_back(static_cast<std::uint8_t>(10 * i));
        out.push_back(static_cast<std::uint8_t>(10 * i + 1));
        out.push_back(static_cast<std::uint8_t>(10 * i + 2));
    }
    return out;
}

// A 4 × 4 palette image, 8 bits, index = x.
bytes palette_rows()
{
    // The leading 0 of each row is filter None. The highest index is 3, which the four-entry
    // palette of the cases just covers.
    bytes rows;
    for (int y = 0; y < 4; ++y)
        rows.insert(rows.end(), {0, 0, 1, 2, 3});
    return rows;
}

// One row of the table: a label for the trace, the file, and the status it must end in.
struct failure_case {
    const char* name;
    // A function rather than the bytes, so that a file is built when its case runs and not while
    // the table is initialised.
    std::function<bytes()> make;
    status expected;
};

// A case must reach the check it is named for, so whatever the reader looks at earlier has to be
// valid. Where two faults meet, the expected status fixes which check comes first: depth 3 with
// colour type 5 reports the depth.
const failure_case failure_cases[] = {
    {"IHDR CRC", [] { return png_file{}.raw(with_bad_crc(png_chunk_bytes("IHDR", ihdr_data(4, 4, 8, 0)))).data; },
     status::bad_crc},
    {"PLTE CRC",
     [] {
         // Everything after the damaged palette is valid, so nothing but the CRC can be the reason
         // for the refusal.
         return png_file{}
             .ihdr(4, 4, 8, 3)
             .raw(with_bad_crc(png_chunk_bytes("PLTE", palette_bytes_rgb(4))))
             .idat(palette_rows())
             .iend()
             .data;
     },
     status::bad_crc},
    {"PLTE CRC in a truecolour image",
     [] {
         // A truecolour image doesn't need its palette, yet a PLTE chunk with a wrong CRC still
         // refuses the file. The image data is one row: filter byte 0 and the pixel 1, 2, 3.
         return png_file{}
             .ihdr(1, 1, 8, 2)
             .raw(with_bad_crc(png_chunk_bytes("PLTE", palette_bytes_rgb(4))))
             .idat({0, 1, 2, 3})
             .iend()
             .data;
     },
     status::bad_crc},
    {"IEND CRC", [] { return gray_file().raw(with_bad_crc(png_chunk_bytes("IEND", {}))).data; }, status::bad_crc},
    {"IHDR cut short",
     [] {
         // The header promises 13 bytes and the file ends after 4. The length field itself is
         // right, so the status is the one for a CRC and not bad_header_length.
         return png_file{}.raw(length_only(13, "IHDR")).raw({0, 0, 0, 4}).data;
     },
     status::bad_crc},
    {"chunk length above 2^31 - 1", [] { return gray_file().raw(length_only(0x80000000u, "tEXt")).data; },
     status::chunk_too_long},
    {"IDAT length above 2^31 - 1",
     [] { return png_file{}.ihdr(4, 4, 8, 0).raw(length_only(0x80000000u, "IDAT")).data; }, status::chunk_too_long},
    {"first chunk 12 bytes", [] { return png_file{}.chunk("IHDR", bytes(12)).data; }, status::bad_header_length},
    {"file ends after the signature", [] { return png_file{}.data; }, status::bad_header_length},
    {"first chunk not IHDR", [] { return png_file{}.chunk("IHDX", ihdr_data(4, 4, 8, 0)).data; }, status::no_header},
    {"width 0", [] { return png_file{}.ihdr(0, 4, 8, 0).data; }, status::zero_size},
    {"height 0", [] { return png_file{}.ihdr(4, 0, 8, 0).data; }, status::zero_size},
    {"16-bit palette", [] { return png_file{}.ihdr(4, 4, 16, 3).data; }, status::bad_color_type},
    {"4-bit RGB", [] { return png_file{}.ihdr(4, 4, 4, 2).data; }, status::bad_color_type},
    {"colour type 5", [] { return png_file{}.ihdr(4, 4, 8, 5).data; }, status::bad_color_type},
    {"bit depth 3 (checked before the colour type)", [] { return png_file{}.ihdr(4, 4, 3, 5).data; },
     status::bad_bit_depth},
    {"compression method 1", [] { return png_file{}.chunk("IHDR", ihdr_with(10, 1)).data; }, status::bad_compression},
    {"filter method 1", [] { return png_file{}.chunk("IHDR", ihdr_with(11, 1)).data; }, status::bad_filter_method},
    {"interlace method 2", [] { return png_file{}.chunk("IHDR", ihdr_with(12, 2)).data; }, status::bad_interlace},
    {"PLTE length 7",
     [] { return png_file{}.ihdr(4, 4, 8, 3).chunk("PLTE", bytes(7)).idat(palette_rows()).iend().data; },
     status::bad_palette_length},
    {"second PLTE",
     [] {
         // Both palettes carry a correct CRC and the same entries; the repetition alone is the
         // fault.
         return png_file{}
             .ihdr(4, 4, 8, 3)
             .chunk("PLTE", palette_bytes_rgb(4))
             .chunk("PLTE", palette_bytes_rgb(4))
             .idat(palette_rows())
             .iend()
             .data;
     },
     status::chunk_out_of_order},
    {"PLTE after the image data",
     [] { return png_file{}.ihdr(4, 4, 8, 3).idat(palette_rows()).chunk("PLTE", palette_bytes_rgb(4)).iend().data; },
     status::chunk_out_of_order},
    {"second IHDR", [] { return png_file{}.ihdr(4, 4, 8, 0).ihdr(4, 4, 8, 0).idat(gray_rows(4, 4)).iend().data; },
     status::chunk_out_of_order},
    {"image data split by another chunk",
     [] {
         // The text chunk is valid, and so is each of the two streams. What refuses the file is
         // that image data resumes after the first run has ended.
         return png_file{}
             .ihdr(4, 4, 8, 0)
             .idat(gray_rows(4, 4))
             .chunk("tEXt", {'a', 0})
             .idat(gray_rows(4, 4))
             .iend()
             .data;
     },
     status::chunk_out_of_order},
    {"no image data", [] { return png_file{}.ihdr(4, 4, 8, 0).iend().data; }, status::incomplete},
    {"palette image without PLTE", [] { return png_file{}.ihdr(4, 4, 8, 3).idat(palette_rows()).iend().data; },
     status::incomplete},
    {"no IEND", [] { return gray_file().data; }, status::incomplete},
    {"IEND cut short", [] { return gray_file().raw(length_only(0, "IEND")).data; }, status::bad_crc},
    {"IDAT CRC",
     [] {
         // A wrong CRC on image data has a status of its own, unlike the bad_crc that IHDR, PLTE
         // and IEND give.
         return png_file{}
             .ihdr(4, 4, 8, 0)
             .raw(with_bad_crc(png_chunk_bytes("IDAT", zlib_compress(gray_rows(4, 4)))))
             .iend()
             .data;
     },
     status::bad_image_data_chunk},
    {"IDAT cut short",
     [] {
         // gray_file ends with its IDAT chunk, so the six bytes taken off are the four of the CRC
         // and the last two of the data.
         bytes file = gray_file().data;
         file.resize(file.size() - 6);
         return file;
     },
     status::bad_image_data_chunk},
    {"empty image-data run", [] { return png_file{}.ihdr(4, 4, 8, 0).chunk("IDAT", {}).iend().data; },
     status::no_memory},
    {"not a zlib stream", [] { return png_file{}.ihdr(4, 4, 8, 0).chunk("IDAT", bytes(20, 0xAB)).iend().data; },
     status::inflate_failed},
    {"stream cut in the middle",
     [] {
         // Level 0 stores the rows uncompressed, 64 × 65 = 4160 bytes, so half the stream is cut
         // well inside them. The chunk around it is whole and has a right CRC, which leaves the
         // inflate to fail. A stream that is properly finished but holds too few rows loads
         // instead.
         bytes z = zlib_compress(gray_rows(64, 64), 0);
         z.resize(z.size() / 2);
         return png_file{}.ihdr(64, 64, 8, 0).chunk("IDAT", z).iend().data;
     },
     status::inflate_failed},
};

}  // namespace

TEST(PngRead, EachFailureStatusIsReachedAndRefusesTheFile)
{
    for (const auto& c : failure_cases) {
        SCOPED_TRACE(c.name);
        // A new object for each case, so that no status or image of an earlier file can satisfy
        // the checks.
        loaded_png png;
        load_png_bytes(c.make(), png);
        EXPECT_FALSE(png.ok);
        EXPECT_EQ(png.status, c.expected);
        // A refused file must leave no block behind in the image, even when the failure comes
        // after the rows were read, as with a damaged IEND.
        EXPECT_EQ(png.image.header, nullptr);
    }
}

// A stream that ends before the picture's last row (or, interlaced, before
// its last non-empty pass) loads, and says that its end is missing; one
// that holds every row, or more, says nothing.
TEST(PngRead, AStreamEndingBeforeTheLastRowSaysItsEndIsMissing)
{
    // Filtered rows (filter None) of every pass of a w × h RGB image, up to
    // the end of pass `last`, then `more` bytes.
    auto rows = [](std::uint32_t w, std::uint32_t h, bool interlaced, int last, std::size_t more) {
        // Plain images are counted as one pass, so they must be asked for with `last` = 0. An 8 ×
        // 8 image has 8 × 25 = 200 bytes; interlaced, its seven passes have 4 + 4 + 7 + 14 + 26 +
        // 52 + 100 = 207, and 107 without the last.
        std::size_t total = 0;
        for (int p = 0; p <= last; ++p) {
            const std::uint32_t pw = interlaced ? png_pass_width(p, w) : w;
            const std::uint32_t ph = interlaced ? png_pass_height(p, h) : h;
            // A pass without width or height has no rows in the stream, and so no filter bytes
            // either.
            if (pw && ph)
                total += (3 * std::size_t{pw} + 1) * ph;
        }
        bytes data(total + more, 0);
        // Rows eight pixels wide take 1 + 3 × 8 = 25 bytes, hence a 0 at every multiple of 25 for
        // the filter byte. The other values are free, as this test compares no pixels.
        for (std::size_t i = 0; i < data.size(); ++i)
            data[i] = i % 25 == 0 ? 0 : static_cast<std::uint8_t>(i);
        return data;
    };
    struct t_case {
        const char* name;
        std::uint32_t width, height;
        bool interlaced;
        bytes stream_rows;
        bool end_missing;
    };
    // The 8 × 7 image needs 175 bytes; its two cases hold 150 and 160, and a row begun counts as
    // missing just like one not there. In the 8 × 1 image the third and fifth passes are empty
    // too, so the four that remain take 4 + 4 + 7 + 13 = 28 bytes.
    const t_case cases[] = {
        {"every row", 8, 8, false, rows(8, 8, false, 0, 0), false},
        {"rows running on", 8, 8, false, rows(8, 8, false, 0, 30), false},
        {"last row missing", 8, 7, false, rows(8, 6, false, 0, 0), true},
        {"last row in part", 8, 7, false, rows(8, 6, false, 0, 10), true},
        {"no row", 8, 8, false, {}, true},
        {"every pass", 8, 8, true, rows(8, 8, true, 6, 0), false},
        {"last pass missing", 8, 8, true, rows(8, 8, true, 5, 0), true},
        // One row high: the seventh pass is empty, so six passes are all.
        {"every non-empty pass", 8, 1, true, rows(8, 1, true, 5, 0), false},
    };
    for (const t_case& c : cases) {
        SCOPED_TRACE(c.name);
        loaded_png png;
        load_png_bytes(png_file{}.ihdr(c.width, c.height, 8, 2, c.interlaced ? 1 : 0).idat(c.stream_rows).iend().data,
                       png);
        // A short stream is no failure: the file loads, and the flag is the only thing that tells
        // the two kinds apart.
        ASSERT_TRUE(png.ok);
        EXPECT_EQ(png.image.extras.end_missing, c.end_missing);
    }
}

TEST(PngRead, ValidGrayFileDecodesWithRampPalette)
{
    loaded_png png;
    // Width and height differ, so that exchanging them can't go unnoticed.
    load_png_bytes(gray_file(4, 3).iend().data, png);
    ASSERT_TRUE(png.ok);
    EXPECT_EQ(png.image.width, 4);
    EXPECT_EQ(png.image.height, 3);
    EXPECT_EQ(png.image.bit_count, 8);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(png.value(x, y), static_cast<std::uint32_t>(x + 16 * y));
    // A gray file brings no palette; the reader makes one in which entry i is the gray level i.
    EXPECT_EQ(png.palette_rgb(200), (std::array<std::uint8_t, 3>{200, 200, 200}));
}

TEST(PngRead, StreamEndingEarlyKeepsTheRowsItHoldsAndLeavesTheRestZero)
{
    // A complete stream with the first 4 of 8 rows, then half of row 5
    // (two whole pixels of the 4 and one byte of the third).
    bytes rows;
    // Each row is filter None and four RGB pixels, 13 bytes, the first pixel being 10, 20, 30.
    for (int y = 0; y < 4; ++y)
        rows.insert(rows.end(), {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120});
    loaded_png half;
    load_png_bytes(png_file{}.ihdr(4, 8, 8, 2).idat(rows).iend().data, half);
    ASSERT_TRUE(half.ok);
    for (int y = 0; y < 8; ++y) {
        // Rows 0 to 3 are in the stream; rows 4 to 7 must read as zero and not as leftover memory.
        std::array<std::uint8_t, 3> want =
            y < 4 ? std::array<std::uint8_t, 3>{10, 20, 30} : std::array<std::uint8_t, 3>{};
        EXPECT_EQ(half.rgb(0, y), want) << y;
    }
    // Filter type 1 (Sub) adds the byte one pixel, here three bytes, to the left. The first pixel
    // is 5, 6, 7 and the second 5 + 1, 6 + 1, 7 + 1 = 6, 7, 8. The final 9 is only one channel of
    // the third pixel.
    rows.insert(rows.end(), {1, 5, 6, 7, 1, 1, 1, 9});
    loaded_png partial;
    load_png_bytes(png_file{}.ihdr(4, 8, 8, 2).idat(rows).iend().data, partial);
    ASSERT_TRUE(partial.ok);
    EXPECT_EQ(partial.rgb(0, 4), (std::array<std::uint8_t, 3>{5, 6, 7}));
    EXPECT_EQ(partial.rgb(1, 4), (std::array<std::uint8_t, 3>{6, 7, 8}));
    // A pixel that isn't complete is left out altogether, so its one byte must not show up as a
    // colour.
    EXPECT_EQ(partial.rgb(2, 4), (std::array<std::uint8_t, 3>{}));
    EXPECT_EQ(partial.rgb(0, 5), (std::array<std::uint8_t, 3>{}));
}

TEST(PngRead, FilterTypesAboveFourAreNone)
{
    bytes rows = gray_rows(4, 2);
    // Rows are five bytes long, so offsets 0 and 5 are the two filter bytes. 5 is the first value
    // without a meaning and 255 the last.
    rows[0] = 5;
    rows[5] = 255;
    loaded_png png;
    load_png_bytes(png_file{}.ihdr(4, 2, 8, 0).idat(rows).iend().data, png);
    ASSERT_TRUE(png.ok);
    // Unfiltered, the last column is 3 and 3 + 16 = 19. Sub would have given 0 + 1 + 2 + 3 = 6 in
    // the first row.
    EXPECT_EQ(png.value(3, 0), 3u);
    EXPECT_EQ(png.value(3, 1), 19u);
}

TEST(PngRead, ImageDataOverManyChunksIsOneStream)
{
    bytes z = zlib_compress(gray_rows(4, 4));
    png_file file;
    file.ihdr(4, 4, 8, 0);
    // With one byte to a chunk, even the two-byte zlib header and the closing checksum are spread
    // over several chunks.
    for (std::uint8_t b : z)
        file.chunk("IDAT", {b});
    loaded_png png;
    load_png_bytes(file.iend().data, png);
    ASSERT_TRUE(png.ok);
    // 2 + 16 × 3 = 50, a pixel of the last row, so the stream was followed to its end.
    EXPECT_EQ(png.value(2, 3), 50u);
}

TEST(PngRead, UnknownChunksArePassedOverWithoutTheirCrc)
{
    // ABCD is passed over although its capital first letter marks it as critical. The bytes after
    // IEND would be an impossible length and a second IHDR; the file loads because reading stops
    // at IEND.
    loaded_png png;
    load_png_bytes(png_file{}
                       .ihdr(4, 4, 8, 0)
                       .raw(with_bad_crc(png_chunk_bytes("ABCD", {1, 2, 3})))
                       .idat(gray_rows(4, 4))
                       .raw(with_bad_crc(png_chunk_bytes("tIME", {1})))
                       .iend()
                       .raw({0xFF, 0xFF, 0xFF, 0xFF, 'I', 'H', 'D', 'R'})
                       .data,
                   png);
    EXPECT_TRUE(png.ok) << static_cast<int>(png.status);
}

TEST(PngRead, PaletteTakesOnlyTheEntriesTheDepthAllows)
{
    // 2-bit palette with 3 entries: entry 3 stays black. 1-bit with 5: only 2.
    bytes rows2 = {0, 0b00011011};
    loaded_png few;
    // The data byte 00011011 holds the indices 0, 1, 2, 3, two bits each, so the last pixel points
    // past the three entries given.
    load_png_bytes(png_file{}.ihdr(4, 1, 2, 3).chunk("PLTE", palette_bytes_rgb(3)).idat(rows2).iend().data, few);
    ASSERT_TRUE(few.ok);
    // Two-bit samples are widened to a four-bit image. The index 3 is kept as it is, and only its
    // colour is black.
    EXPECT_EQ(few.image.bit_count, 4);
    EXPECT_EQ(few.value(3, 0), 3u);
    EXPECT_EQ(few.rgb(2, 0), (std::array<std::uint8_t, 3>{20, 21, 22}));
    EXPECT_EQ(few.rgb(3, 0), (std::array<std::uint8_t, 3>{}));

    loaded_png many;
    // Five entries for a depth that can address two are accepted, and the surplus is dropped. 0x0F
    // is four pixels of index 0 and then four of index 1, so the change lies between x = 3 and x =
    // 4.
    load_png_bytes(png_file{}.ihdr(8, 1, 1, 3).chunk("PLTE", palette_bytes_rgb(5)).idat({0, 0x0F}).iend().data, many);
    ASSERT_TRUE(many.ok);
    EXPECT_EQ(many.palette_rgb(0), (std::array<std::uint8_t, 3>{0, 1, 2}));
    EXPECT_EQ(many.palette_rgb(1), (std::array<std::uint8_t, 3>{10, 11, 12}));
    EXPECT_EQ(many.value(3, 0), 0u);
    EXPECT_EQ(many.value(4, 0), 1u);
}

TEST(PngRead, DimensionsBeyondTheAllocatorFailAsALoadFailure)
{
    // The sizes cover the largest one PNG permits, a product too big to hold in memory (100000 ×
    // 100000 at 24 bits is 30 GB), and widths whose top bit would turn negative in a signed 32-bit
    // integer.
    for (auto [w, h] : {std::pair<std::uint32_t, std::uint32_t>{0x7FFFFFFF, 0x7FFFFFFF},
                        {100000, 100000},
                        {0x80000000u, 1},
                        {0xFFFFFFFFu, 0xFFFFFFFFu}}) {
        loaded_png png;
        load_png_bytes(png_file{}.ihdr(w, h, 8, 6).idat({0, 1, 2, 3, 4}).iend().data, png);
        EXPECT_FALSE(png.ok) << w << " x " << h;
        EXPECT_EQ(png.status, status::too_large);  // refused at the allocation, before any chunk is read
    }
}

}  // namespace kelvane
