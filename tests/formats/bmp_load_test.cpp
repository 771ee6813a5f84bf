/*
 * Feeds BMP files built in memory to load_bmp_file and checks the status it returns and the image
 * it fills in. The pointers header, palette and pixels are checked as offsets into one block, laid
 * out like the file without its 14-byte file header. Accepted files go through load(), then
 * record_loaded_image(), and only then are size, depth or pixels by row examined. Two tables drive
 * the conversion and refusal tests, and a last test calls bitfields_to_rgb24 directly, with masks
 * that reach bit 31.
 */
#include "formats/bmp.h"
#include "tests/support/bmp_fixture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>

namespace kelvane {

namespace {

class BmpLoad : public ::testing::Test {
protected:
    // The bytes go in as an argument and nothing here writes in.bmp, so a case needs no file on
    // disk. The outcome lands in the member image, which the test then inspects.
    t_bmp_status load(const std::vector<std::uint8_t>& bytes)
    {
        return load_bmp_file(dir.file("in.bmp"), bytes, image);
    }

    // Blue, green, red of pixel x in row y (bottom row 0) of a 24-bit image.
    std::vector<int> bgr(int x, int y) const
    {
        // Needs image.width and 24-bit rows, so call it only once the image is recorded. At width
        // 2 a row takes 8 bytes with its padding, so pixel 1 of row 1 starts at 8 + 3 = 11.
        const std::uint8_t* p = image.pixels + row_stride(image.width, 24) * y + 3 * x;
        return {p[0], p[1], p[2]};
    }

    TempDir dir;
    t_image image;
};

TEST_F(BmpLoad, GapAfterHeaderStaysInTheBlock)
{
    // The pixels start at 14 + 40 + 6 = 60 in the file, hence at 60 - 14 = 46 in the block.
    auto bytes = build_bmp({.width = 2, .height = 1, .gap = 6, .pixels = {1, 2, 3, 4, 5, 6, 0, 0}});
    ASSERT_EQ(file_u32(bytes, 10), 60u);
    ASSERT_EQ(load(bytes), t_bmp_status::ok);
    EXPECT_EQ(image.pixels - image.header, 46);
    EXPECT_EQ(image.palette, image.header + 40);
    // Everything after the file header must match, the gap included; a loader that closed the gap
    // would fail here.
    EXPECT_EQ(std::memcmp(image.header, bytes.data() + 14, bytes.size() - 14), 0);
    record_loaded_image(image);
    EXPECT_EQ(image.width, 2);
    EXPECT_EQ(image.height, 1);
    EXPECT_EQ(image.bit_count, 24);
}

// The list of expected pixels needs width × height entries, since its index alone gives the
// position and its length ends the comparison.
struct t_convert_case {
    const char* name;
    t_bmp_fixture file;
    std::vector<std::vector<int>> expected;  // bgr of each pixel, bottom row first, left to right
};

// 16-bit rows are padded to four bytes, 32-bit rows are not.
const t_convert_case convert_cases[] = {
    {"bitfields_565",
     {.width = 3,
      .height = 1,
      .bits = 16,
      .compression = 3,
      .masks = t_bit_masks{0xF800, 0x07E0, 0x001F},
      .pixels = {0xFF, 0xFF, 0xE0, 0x07, 0x41, 0x08, 0, 0}},
     {{255, 255, 255}, {0, 255, 0}, {8, 8, 8}}},
    {"plain_555_two_padded_rows",
     {.width = 1, .height = 2, .bits = 16, .pixels = {0x1F, 0x00, 0xEE, 0xEE, 0x00, 0x7C, 0xEE, 0xEE}},
     {{255, 0, 0}, {0, 0, 255}}},
    {"plain_555_gray",
     {.width = 2, .height = 1, .bits = 16, .pixels = {0x21, 0x04, 0xFF, 0x7F}},
     {{8, 8, 8}, {255, 255, 255}}},
    {"plain_32_drops_fourth_byte",
     {.width = 2, .height = 2, .bits = 32, .pixels = {10, 20, 30, 99, 11, 21, 31, 98, 12, 22, 32, 97, 13, 23, 33, 96}},
     {{10, 20, 30}, {11, 21, 31}, {12, 22, 32}, {13, 23, 33}}},
    // Pixels follow the 124-byte header and a gap: only bfOffBits finds them.
    {"header_124_bitfields_from_pixel_offset",
     {.width = 2,
      .height = 1,
      .bits = 32,
      .compression = 3,
      .info_size = 124,
      .masks = t_bit_masks{0xFF0000, 0xFF00, 0xFF},
      .gap = 10,
      .pixels = {1, 2, 3, 0, 4, 5, 6, 0}},
     {{1, 2, 3}, {4, 5, 6}}},
    {"bitfields_after_40_with_gap",
     {.width = 1,
      .height = 1,
      .bits = 16,
      .compression = 3,
      .masks = t_bit_masks{0xF800, 0x07E0, 0x001F},
      .gap = 2,
      .pixels = {0x00, 0xF8, 0, 0}},
     {{0, 0, 255}}},
    // Rows the file lacks read as zero.
    {"truncated_32",
     {.width = 1, .height = 3, .bits = 32, .pixels = {50, 60, 70, 0, 80}},
     {{50, 60, 70}, {80, 0, 0}, {0, 0, 0}}},
    {"truncated_16_inside_a_row",
     {.width = 3, .height = 2, .bits = 16, .pixels = {0xFF, 0x7F, 0x1F, 0x00, 0xFF, 0x7F, 0, 0, 0x00, 0x7C, 0x1F}},
     {{255, 255, 255}, {255, 0, 0}, {255, 255, 255}, {0, 0, 255}, {255, 0, 0}, {0, 0, 0}}},
};

// GoogleTest finds this by argument-dependent lookup and shows the case's name in messages instead
// of a dump of its bytes.
void PrintTo(const t_convert_case& c, std::ostream* out) { *out << c.name; }

// BmpLoad is already a Test, so only the parameter interface is added; TestWithParam would bring
// in a second Test base.
class BmpConvert : public BmpLoad, public ::testing::WithParamInterface<t_convert_case> {};

// Whatever the source depth or header size, the block must end up as a 24-bit picture with a
// 40-byte header, while its pixels keep the place the file gave them.
TEST_P(BmpConvert, MakesTwentyFourBitRowsAtThePixelOffset)
{
    const auto& c = GetParam();
    auto bytes = build_bmp(c.file);
    ASSERT_EQ(load(bytes), t_bmp_status::ok);
    record_loaded_image(image);
    ASSERT_EQ(image.bit_count, 24);
    // The 124-byte header case has its pixels at 14 + 124 + 10 = 148 in the file, so at 134 in the
    // block.
    EXPECT_EQ(image.pixels - image.header, static_cast<std::ptrdiff_t>(file_u32(bytes, 10) - 14));
    EXPECT_EQ(image.palette, image.header + 40);
    // The header expected is made afresh for 24 bits, so fields left over from the source, such as
    // its depth or bitfields compression, would show up as a difference.
    std::uint8_t header[40];
    fill_bitmap_header(c.file.width, c.file.height, 24, header);
    EXPECT_EQ(std::memcmp(image.header, header, 40), 0);
    // With width 2, entry 3 is x = 3 % 2 = 1 and y = 3 / 2 = 1, the right pixel of the second row
    // from the bottom.
    for (std::size_t i = 0; i < c.expected.size(); ++i)
        EXPECT_EQ(bgr(static_cast<int>(i) % c.file.width, static_cast<int>(i) / c.file.width), c.expected[i])
            << "pixel " << i;
}

INSTANTIATE_TEST_SUITE_P(Files, BmpConvert, ::testing::ValuesIn(convert_cases),
                         [](const auto& info) { return std::string(info.param.name); });

struct t_refusal_case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    t_bmp_status status;
};

std::vector<std::uint8_t> bytes_of(t_bmp_fixture f) { return build_bmp(f); }

// The whole file would be 14 + 40 + 48 = 102 bytes. A count of 53 leaves it one byte short of the
// two headers.
std::vector<std::uint8_t> first_bytes(std::size_t count)
{
    auto bytes = canonical_bmp(4, 4, 24);
    bytes.resize(count);
    return bytes;
}

// One row of four 24-bit pixels, 12 bytes with no padding needed. It must stay above
// refusal_cases, which copies it during start-up: within a file such objects are initialised in
// the order they are defined.
const std::vector<std::uint8_t> pixels_4x1_24(12, 0x55);

// The offsets are picked around the layout of these files: 66 is 54 + 12, where no pixel byte is
// left, and 40 lies within the first 54 bytes. With masks after the header the earliest place for
// pixels is 14 + 40 + 12 = 66, so 60 falls among the masks.
const t_refusal_case refusal_cases[] = {
    {"top_down", bytes_of({.width = 4, .height = -1, .pixels = pixels_4x1_24}), t_bmp_status::top_down},
    {"zero_width", bytes_of({.width = 0, .height = 1, .pixels = pixels_4x1_24}), t_bmp_status::bad_header},
    {"zero_height", bytes_of({.width = 4, .height = 0, .pixels = pixels_4x1_24}), t_bmp_status::bad_header},
    {"rle8",
     bytes_of(
         {.width = 4, .bits = 8, .compression = 1, .palette = std::vector<std::uint8_t>(1024), .pixels = {0, 0, 0, 0}}),
     t_bmp_status::unsupported_kind},
    {"rle4",
     bytes_of(
         {.width = 4, .bits = 4, .compression = 2, .palette = std::vector<std::uint8_t>(64), .pixels = {0, 0, 0, 0}}),
     t_bmp_status::unsupported_kind},
    {"bitfields_at_24",
     bytes_of({.width = 4, .compression = 3, .masks = t_bit_masks{1, 2, 4}, .pixels = pixels_4x1_24}),
     t_bmp_status::unsupported_kind},
    {"rle_at_16", bytes_of({.width = 2, .bits = 16, .compression = 1, .pixels = {0, 0, 0, 0}}),
     t_bmp_status::unsupported_kind},
    {"two_bits", bytes_of({.width = 4, .bits = 2, .palette = std::vector<std::uint8_t>(16), .pixels = {0, 0, 0, 0}}),
     t_bmp_status::unsupported_kind},
    {"zero_bits", bytes_of({.width = 4, .bits = 0, .pixels = pixels_4x1_24}), t_bmp_status::unsupported_kind},
    {"absurd_dimensions", bytes_of({.width = 100000, .height = 100000, .pixels = pixels_4x1_24}),
     t_bmp_status::too_large},
    {"absurd_dimensions_32", bytes_of({.width = 100000, .height = 100000, .bits = 32, .pixels = pixels_4x1_24}),
     t_bmp_status::too_large},
    {"offset_beyond_file", bytes_of({.width = 4, .pixels = pixels_4x1_24, .pixel_offset = 1000}),
     t_bmp_status::bad_header},
    {"offset_at_file_end", bytes_of({.width = 4, .pixels = pixels_4x1_24, .pixel_offset = 66}),
     t_bmp_status::bad_header},
    {"offset_inside_headers", bytes_of({.width = 4, .pixels = pixels_4x1_24, .pixel_offset = 40}),
     t_bmp_status::bad_header},
    {"offset_inside_headers_32", bytes_of({.width = 1, .bits = 32, .pixels = {1, 2, 3, 4}, .pixel_offset = 20}),
     t_bmp_status::bad_header},
    {"masks_overlap_pixels",
     bytes_of({.width = 1,
               .bits = 32,
               .compression = 3,
               .masks = t_bit_masks{1, 2, 4},
               .pixels = {1, 2, 3, 4},
               .pixel_offset = 60}),
     t_bmp_status::bad_header},
    {"file_of_20_bytes", first_bytes(20), t_bmp_status::short_header},
    {"file_of_53_bytes", first_bytes(53), t_bmp_status::short_header},
    {"empty_file", {}, t_bmp_status::short_header},
};

void PrintTo(const t_refusal_case& c, std::ostream* out) { *out << c.name; }

class BmpRefusal : public BmpLoad, public ::testing::WithParamInterface<t_refusal_case> {};

// A refused file must leave a picture loaded earlier as it was, so the image gets recognisable
// values first and they are compared after the call.
TEST_P(BmpRefusal, LeavesTheImageUntouched)
{
    std::uint8_t sentinel[4] = {};
    image.header = image.palette = image.pixels = sentinel;
    image.width = 7;
    EXPECT_EQ(load(GetParam().bytes), GetParam().status);
    EXPECT_EQ(image.header, sentinel);
    EXPECT_EQ(image.palette, sentinel);
    EXPECT_EQ(image.pixels, sentinel);
    EXPECT_EQ(image.width, 7);
    // Drops the pointers to the local array before it goes out of scope. The checks above are
    // EXPECT, not ASSERT, so that a failure still gets here.
    image = t_image{};
}

INSTANTIATE_TEST_SUITE_P(Files, BmpRefusal, ::testing::ValuesIn(refusal_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BmpLoad, TruncatedRowsReadAsZero)
{
    auto bytes = canonical_bmp(4, 3, 24);
    // Both headers, the first 12-byte row and 5 bytes of the second: 17 of the 36 pixel bytes are
    // present, and the other 19 must read as zero.
    const std::size_t kept = 54 + 12 + 5;
    bytes.resize(kept);
    ASSERT_EQ(load(bytes), t_bmp_status::ok);
    EXPECT_EQ(std::memcmp(image.pixels, bytes.data() + 54, 17), 0);
    for (int i = 17; i < 36; ++i)
        EXPECT_EQ(image.pixels[i], 0) << i;
}

// A short 8-bit file whose pixels start before the end of a full palette:
// the block still holds 256 entries (the missing ones zero) and every row.
TEST_F(BmpLoad, ShortFileStillGivesAFullPaletteAndAllRows)
{
    // The single palette entry ends at 54 + 4 = 58, where the two pixel bytes follow, so the file
    // has 60 bytes. The 9 therefore appears twice in the block: as palette[4], because the palette
    // area takes the file's bytes as they come, and as pixels[0]. The two rows need 8 bytes, so
    // pixels[7] is filled with zero.
    auto bytes =
        build_bmp({.width = 4, .height = 2, .bits = 8, .colours_used = 1, .palette = {1, 2, 3, 0}, .pixels = {9, 9}});
    ASSERT_EQ(load(bytes), t_bmp_status::ok);
    record_loaded_image(image);
    EXPECT_EQ(image.palette[0], 1);
    EXPECT_EQ(image.palette[4], 9);
    EXPECT_EQ(image.palette[1023], 0);
    EXPECT_EQ(image.pixels[0], 9);
    EXPECT_EQ(image.pixels[7], 0);
}

// Each field is scaled as field × 255 / largest field, truncated, and a 32-bit field times 255
// needs more than 32 bits. In the second case the green mask takes 0x20000000 out of 0x3FFFFFFF,
// just over 127.5, which gives 127. A mask of zero gives 0.
TEST(Bitfields, FieldsReachingBitThirtyOneAreScaledWithoutOverflow)
{
    struct t_case {
        t_bit_masks masks;
        std::uint32_t value;
        std::vector<int> expected_bgr;
    } cases[] = {
        {{0, 0, 0xFFFFFFFF}, 0xFFFFFFFF, {255, 0, 0}},
        {{0x80000000, 0x7FFFFFFE, 1}, 0xC0000001, {255, 127, 255}},
        {{0, 0, 0}, 0xFFFFFFFF, {0, 0, 0}},
        {{0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}, 0x12345678, {0x12345678ull * 255 / 0xFFFFFFFF, 0, 0}},
        {{0xFF000000, 0xFF0000, 0xFFFF}, 0x80FF00FF, {0xFFull * 255 / 0xFFFF, 255, 128}},
    };
    for (const auto& c : cases) {
        // Pixels are stored with the lowest byte first, so the value is split by shifts and the
        // test does not depend on the machine's byte order.
        std::uint8_t source[4] = {static_cast<std::uint8_t>(c.value), static_cast<std::uint8_t>(c.value >> 8),
                                  static_cast<std::uint8_t>(c.value >> 16), static_cast<std::uint8_t>(c.value >> 24)};
        std::uint8_t out[3] = {};
        bitfields_to_rgb24(source, 4, 32, c.masks, 1, 1, out, 4);
        EXPECT_EQ((std::vector<int>{out[0], out[1], out[2]}), c.expected_bgr) << std::hex << c.value;
    }
}

}  // namespace

}  // namespace kelvane
