/*
 * Loads BMP files built in memory and saves them again with bmp_save, then compares the bytes
 * written. A canonical file must come back unchanged, while gaps, short palettes and 16-bit pixels
 * come out in a normalised form. load() has to run before save(), as the two share the member
 * image. The last tests cover output that cannot be written and depths that do not match the
 * image.
 */
#include "formats/bmp.h"
#include "tests/support/bmp_fixture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>

namespace kelvane {

namespace {

class BmpSave : public ::testing::Test {
protected:
    // Returns void because GoogleTest's ASSERT macros return from the function they are in without
    // a value.
    void load(const std::vector<std::uint8_t>& bytes)
    {
        ASSERT_EQ(load_bmp_file(dir.file("in.bmp"), bytes, image), t_bmp_status::ok);
        record_loaded_image(image);
    }

    // The checks are EXPECT because the function returns the bytes. The file is closed before it
    // is read back, and a failure on closing counts too.
    std::vector<std::uint8_t> save(int depth)
    {
        platform::File out = platform::File::create(dir.file("out.bmp"));
        EXPECT_TRUE(bmp_save(image, static_cast<std::uint8_t>(depth), out));
        EXPECT_TRUE(out.close());
        return read_file_bytes(dir.file("out.bmp"));
    }

    TempDir dir;
    t_image image;
};

struct t_round_trip {
    int bits;
    std::int32_t width;
    std::int32_t height;
};

void PrintTo(const t_round_trip& c, std::ostream* out) { *out << c.bits << " bits " << c.width << "x" << c.height; }

class BmpRoundTrip : public BmpSave, public ::testing::WithParamInterface<t_round_trip> {};

// The saved depth is the file's own, so headers, palette, row order and padding are all covered by
// one comparison.
TEST_P(BmpRoundTrip, CanonicalFileComesBackByteForByte)
{
    auto [bits, width, height] = GetParam();
    auto bytes = canonical_bmp(width, height, bits);
    load(bytes);
    EXPECT_EQ(save(bits), bytes);
}

// The widths try row padding: 33 one-bit pixels take 5 bytes padded to 8, five 24-bit pixels 15
// padded to 16, while four 24-bit pixels fill 12 bytes exactly.
INSTANTIATE_TEST_SUITE_P(Depths, BmpRoundTrip,
                         ::testing::Values(t_round_trip{1, 1, 3}, t_round_trip{1, 33, 2}, t_round_trip{4, 5, 3},
                                           t_round_trip{8, 7, 2}, t_round_trip{8, 256, 1}, t_round_trip{24, 5, 3},
                                           t_round_trip{24, 4, 4}),
                         [](const auto& info) {
                             // Gives names such as bits1_33x2, as GoogleTest accepts only letters,
                             // digits and underscores here.
                             return "bits" + std::to_string(info.param.bits) + "_" + std::to_string(info.param.width) +
                                    "x" + std::to_string(info.param.height);
                         });

TEST_F(BmpSave, GapIsNotWritten)
{
    // The input has its pixels at 60; the output puts them at 54 and is 54 + 8 = 62 bytes long,
    // the size stored at offset 2.
    std::vector<std::uint8_t> pixels{1, 2, 3, 4, 5, 6, 0, 0};
    load(build_bmp({.width = 2, .height = 1, .gap = 6, .pixels = pixels}));
    auto out = save(24);
    EXPECT_EQ(file_u32(out, 10), 54u);
    EXPECT_EQ(file_u32(out, 2), 62u);
    ASSERT_EQ(out.size(), 62u);
    EXPECT_EQ(std::vector<std::uint8_t>(out.begin() + 54, out.end()), pixels);
}

TEST_F(BmpSave, ShortPaletteIsWrittenInFull)
{
    // The 16 entries hold the values 1 to 64, all different, so a shifted or reordered byte shows.
    t_bmp_fixture file{.width = 4, .height = 1, .bits = 8, .colours_used = 16, .pixels = {0xA1, 0xA2, 0xA3, 0xA4}};
    for (int i = 0; i < 64; ++i)
        file.palette.push_back(static_cast<std::uint8_t>(i + 1));
    auto in = build_bmp(file);
    load(in);
    auto out = save(8);
    ASSERT_EQ(out.size(), 54u + 1024 + 4);
    // Offset 46 holds the number of colours used, which must say 256 now that the full palette is
    // written, not the 16 of the input.
    EXPECT_EQ(file_u32(out, 46), 256u);
    EXPECT_EQ(file_u32(out, 10), 54u + 1024);
    // The 1024 bytes after the header: the file's 16 entries, its pixel
    // bytes, then the block's zero fill.
    EXPECT_EQ(std::memcmp(out.data() + 54, in.data() + 54, 68), 0);
    for (std::size_t i = 54 + 68; i < 54 + 1024; ++i)
        ASSERT_EQ(out[i], 0) << i;
    EXPECT_EQ(std::vector<std::uint8_t>(out.end() - 4, out.end()), (std::vector<std::uint8_t>{0xA1, 0xA2, 0xA3, 0xA4}));
}

TEST_F(BmpSave, OneBitWidthOneUsesFourByteRows)
{
    // One bit per row still takes four bytes, and the palette has two entries of four bytes: 54 +
    // 8 + 20 = 82.
    load(canonical_bmp(1, 5, 1));
    auto out = save(1);
    EXPECT_EQ(out.size(), 54u + 8 + 4 * 5);
    EXPECT_EQ(file_u32(out, 46), 2u);
}

TEST_F(BmpSave, SixteenBitFileIsWrittenAsTwentyFour)
{
    // 0x7FFF has all three 5-bit fields full, so the pixel becomes 255, 255, 255 and a zero byte
    // pads the row. Loading already made the rows 24-bit, hence the depth passed to save().
    load(build_bmp({.width = 1, .height = 1, .bits = 16, .pixels = {0xFF, 0x7F, 0, 0}}));
    auto out = save(24);
    EXPECT_EQ(std::vector<std::uint8_t>(out.begin() + 28, out.begin() + 30), (std::vector<std::uint8_t>{24, 0}));
    EXPECT_EQ(std::vector<std::uint8_t>(out.begin() + 54, out.end()), (std::vector<std::uint8_t>{255, 255, 255, 0}));
}

TEST_F(BmpSave, FailedWritesReportFalse)
{
    load(canonical_bmp(64, 64, 24));
    // On Linux this device opens normally and refuses writes as if the disk were full, so the
    // failure comes from writing, not from opening.
    platform::File full = platform::File::create("/dev/full");
    ASSERT_TRUE(full.is_open());
    EXPECT_FALSE(bmp_save(image, 24, full));

    dir.write("read_only.bmp", std::string("x"));
    platform::File read_only = platform::File::open_read(dir.file("read_only.bmp"));
    EXPECT_FALSE(bmp_save(image, 24, read_only));

    platform::File closed;
    EXPECT_FALSE(bmp_save(image, 24, closed));
}

// Depths the image's rows are not in write nothing: a larger one would read
// past the block.
TEST_F(BmpSave, OtherDepthsWriteNothing)
{
    load(canonical_bmp(3, 3, 8));
    // The rows here are 4 bytes each, 12 in all; at 24 bits they would be 12 each, 36 in all. The
    // smaller depths would stay inside the block but are refused as well.
    for (int depth : {0, 2, 16, 32, 24, 4}) {
        platform::File out = platform::File::create(dir.file("out.bmp"));
        EXPECT_FALSE(bmp_save(image, static_cast<std::uint8_t>(depth), out)) << depth;
        out.close();
        EXPECT_TRUE(read_file_bytes(dir.file("out.bmp")).empty()) << depth;
    }
}

}  // namespace

}  // namespace kelvane
