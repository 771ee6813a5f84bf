/*
 * Checks the JPEG writer by saving pictures held in memory and taking the resulting files apart
 * again. The fixture starts with one photo-like image, which a test may replace or alter before it
 * saves, since the save reads whatever the image holds at that moment. The bytes are then examined
 * at the level the test needs: marker codes and segments, tables and sampling factors, or decoded
 * samples. One test compares whole files with those of the external cjpeg program, which must
 * therefore be on the path, and another relies on /dev/full to make writes fail.
 */
#include "formats/jpeg.h"
#include "run/image_steps.h"
#include "tests/formats/jpeg_fixture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace kelvane {

namespace {

class JpegSave : public ::testing::Test {
protected:
    // 40 x 24 is a whole number of 8 x 8 blocks but not of the 16 x 16 units that 2 x 2 sampling
    // uses (2.5 by 1.5), so the default picture also takes the encoder through partly filled units
    // at both edges.
    void SetUp() override { picture_to_image(photo_picture(40, 24), owned); }

    // Uses EXPECT rather than ASSERT because a fatal assertion cannot leave a function that
    // returns a value. After a failed save the test therefore carries on with whatever bytes are
    // in the buffer, and later checks may fail as well.
    t_bytes save(const t_settings& settings, const std::string& comment = {})
    {
        t_bytes file;
        EXPECT_TRUE(save_jpeg_bytes(dir, settings, owned, comment, file));
        return file;
    }

    TempDir dir;
    // The image that save() writes. Tests that need another picture overwrite it after SetUp has
    // run.
    t_image owned;
};

struct t_sampling_case {
    std::uint8_t sample;
    std::uint8_t gray;
    // Expected horizontal and vertical factors, one pair per component, so the length of the list
    // also states whether the file has one component or three.
    std::vector<std::pair<int, int>> factors;
};

class JpegSaveSampling : public JpegSave, public ::testing::WithParamInterface<t_sampling_case> {};

TEST_P(JpegSaveSampling, WritesTheFactorsOfSampleAndJGray)
{
    t_settings settings = jpeg_settings();
    settings.jpeg_sampling = GetParam().sample;
    settings.jpeg_gray = GetParam().gray;
    const t_decoded_jpeg written = read_jpeg_coefficients(save(settings));
    ASSERT_TRUE(written.ok);
    EXPECT_EQ(written.sampling, GetParam().factors);
    EXPECT_EQ(written.color_space, GetParam().gray ? JCS_GRAYSCALE : JCS_YCbCr);
    // A YCbCr or gray file carries the JFIF header and no Adobe marker; the two are checked
    // together with the colour space because readers use them to tell how the components are
    // coded.
    EXPECT_TRUE(written.saw_jfif);
    EXPECT_FALSE(written.saw_adobe);
    EXPECT_EQ(written.width, 40);
    EXPECT_EQ(written.height, 24);
}

// With gray on, a sampling of 2 must still give the single pair 1 x 1: one component has nothing
// to be subsampled against.
INSTANTIATE_TEST_SUITE_P(Settings, JpegSaveSampling,
                         ::testing::Values(t_sampling_case{2, 0, {{2, 2}, {1, 1}, {1, 1}}},
                                           t_sampling_case{1, 0, {{1, 1}, {1, 1}, {1, 1}}},
                                           t_sampling_case{2, 1, {{1, 1}}}, t_sampling_case{1, 1, {{1, 1}}}));

TEST_F(JpegSave, ProgressiveWritesSeveralScansOfSof2)
{
    for (std::uint8_t gray : {0, 1}) {
        SCOPED_TRACE(gray ? "gray" : "colour");
        t_settings settings = jpeg_settings();
        settings.jpeg_gray = gray;
        const std::vector<int> sequential = marker_codes(save(settings));
        // 0xC0 is the baseline frame header SOF0 and 0xDA starts a scan. Three interleaved
        // components share one scan, so the count is 1 for colour as well as for gray.
        EXPECT_EQ(std::count(sequential.begin(), sequential.end(), 0xC0), 1);
        EXPECT_EQ(std::count(sequential.begin(), sequential.end(), 0xDA), 1);
        settings.jpeg_progressive = 1;
        const t_bytes file = save(settings);
        const std::vector<int> progressive = marker_codes(file);
        // The progressive frame header SOF2 (0xC2) has to replace SOF0, not join it, as a file
        // holds one frame. The spectral bands and bit refinements then need more than one scan,
        // even for a single component.
        EXPECT_EQ(std::count(progressive.begin(), progressive.end(), 0xC0), 0);
        EXPECT_EQ(std::count(progressive.begin(), progressive.end(), 0xC2), 1);
        EXPECT_GT(std::count(progressive.begin(), progressive.end(), 0xDA), 1);
        // Each scan gets its own optimised tables, except the DC refinements.
        EXPECT_GT(std::count(progressive.begin(), progressive.end(), 0xC4), 1);
        const t_decoded_jpeg decoded = decode_jpeg(file);
        EXPECT_TRUE(decoded.progressive);
        EXPECT_EQ(decoded.sampling.size(), gray ? 1u : 3u);
    }
}

TEST_F(JpegSave, QualityScalesTheTablesWithBaselineLimits)
{
    // Both ends of the quality scale run into a clamp. Quality 100 scales the standard tables by 0
    // percent, and each entry is raised to the minimum of 1. Quality 1 scales by 5000 percent, so
    // even the smallest standard entry, 10, becomes 500 and is cut to 255, the largest value a
    // baseline table can hold in its 8 bits.
    for (auto [quality, entry] : {std::pair{100, 1}, std::pair{1, 255}}) {
        t_settings settings = jpeg_settings();
        settings.jpeg_quality = static_cast<std::uint8_t>(quality);
        const t_decoded_jpeg written = read_jpeg_coefficients(save(settings));
        ASSERT_EQ(written.tables.size(), 3u);
        for (const auto& table : written.tables)
            for (std::uint16_t value : table)
                ASSERT_EQ(value, entry) << "quality " << quality;
    }
}

// The standard DC table has 12 codes; a flat picture needs one or two.
TEST_F(JpegSave, HuffmanTablesAreOptimised)
{
    // All samples are 90, so each component has one constant DC value. Only the first block can
    // differ from the predictor, which starts at 0; later differences are 0. That gives at most
    // two difference categories, hence at most two DC codes.
    t_picture flat{64, 64, 3, t_bytes(64 * 64 * 3, 90)};
    picture_to_image(flat, owned);
    int dc_tables = 0;
    for (const t_marker& segment : jpeg_segments(save(jpeg_settings()))) {
        if (segment.code != 0xC4)
            continue;
        // One DHT segment may hold several tables back to back. Each starts with a class and id
        // byte and 16 counts, one per code length, followed by as many symbols as the counts add
        // up to. The bound makes sure the 17 leading bytes are present before they are read.
        for (std::size_t at = 0; at + 17 <= segment.data.size();) {
            int codes = 0;
            for (int length = 1; length <= 16; ++length)
                codes += segment.data[at + static_cast<std::size_t>(length)];
            // The high four bits give the table class: 0 for DC, 1 for AC.
            if ((segment.data[at] >> 4) == 0) {
                ++dc_tables;
                EXPECT_LE(codes, 2);
            }
            // Skips the header and the symbols to reach the next table; two codes, for example,
            // make a step of 17 + 2 = 19 bytes.
            at += 17 + static_cast<std::size_t>(codes);
        }
    }
    // One DC table for luminance and one that both chrominance components share.
    EXPECT_EQ(dc_tables, 2);
}

// Sequential output is, byte for byte, what cjpeg writes with the
// library's own optimisation of the tables at the same settings (the
// picture handed to it as a PPM), though the tables are made without the
// library's coefficient image of the whole picture.
TEST_F(JpegSave, SequentialOutputIsCjpegsWithOptimisedTables)
{
    struct t_case {
        int width;
        int height;
        int quality;
        std::uint8_t sampling;
        bool gray;
    };
    // The sizes cover pictures that end inside a block or sampling unit: 17 x 9 is one pixel past
    // a block boundary on each axis, and 1 x 1 leaves nearly a whole unit to padding. Quality 1
    // also brings in the baseline limit on table entries.
    const t_case cases[] = {
        {40, 24, 75, 2, false}, {300, 200, 90, 2, false}, {17, 9, 100, 1, false},
        {1, 1, 1, 2, false},    {61, 37, 75, 2, true},
    };
    for (const t_case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " quality " +
                     std::to_string(c.quality) + (c.gray ? " gray" : ""));
        const t_picture picture = photo_picture(c.width, c.height);
        picture_to_image(picture, owned);
        t_settings settings = jpeg_settings();
        settings.jpeg_quality = static_cast<std::uint8_t>(c.quality);
        settings.jpeg_sampling = c.sampling;
        settings.jpeg_gray = c.gray ? 1 : 0;
        // A binary PPM is this text header followed by raw red, green, blue samples, top row
        // first. The picture's samples are appended unchanged, so they must already be in that
        // order.
        const std::string head = "P6\n" + std::to_string(c.width) + " " + std::to_string(c.height) + "\n255\n";
        t_bytes ppm(head.begin(), head.end());
        ppm.insert(ppm.end(), picture.samples.begin(), picture.samples.end());
        // A gray file's one component is sampled 1 x 1 whatever the setting.
        const std::string sample = c.gray ? "1" : std::to_string(c.sampling);
        // -baseline keeps table entries within 255, which matters at quality 1; without it cjpeg
        // could write larger ones and the files would differ. The call to dir.write runs while the
        // string is being built, so the input file exists before the command starts.
        const std::string command = "cjpeg -baseline -optimize -quality " + std::to_string(c.quality) + " -sample " +
                                    sample + "x" + sample + (c.gray ? " -grayscale" : "") + " -outfile '" +
                                    dir.file("cjpeg.jpg") + "' '" + dir.write("picture.ppm", ppm) + "'";
        // A missing cjpeg also gives a nonzero result, so the command is printed to tell that
        // apart from a difference in output.
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        EXPECT_EQ(save(settings), read_file_bytes(dir.file("cjpeg.jpg")));
    }
}

struct t_comment_case {
    const char* name;
    std::uint8_t comment_on;
    std::string text;
    // Whether a COM marker is expected. It is kept apart from comment_on because an empty text
    // leaves the marker out even when the option is on.
    bool written;
};

// GoogleTest finds this overload through the argument's namespace and prints the case name instead
// of the raw bytes of the struct.
void PrintTo(const t_comment_case& c, std::ostream* out) { *out << c.name; }

class JpegSaveComment : public JpegSave, public ::testing::WithParamInterface<t_comment_case> {};

// The COM marker holds the bytes as given and comes right after the JFIF
// header, before the quantisation tables.
TEST_P(JpegSaveComment, WritesTheCommentAfterTheJfifHeader)
{
    t_settings settings = jpeg_settings();
    settings.comment_on = GetParam().comment_on;
    const std::vector<t_marker> segments = jpeg_segments(save(settings, GetParam().text));
    // Segments 0 to 3 are indexed below, so a shorter list has to stop the test here.
    ASSERT_GE(segments.size(), 4u);
    EXPECT_EQ(segments[0].code, 0xD8);
    EXPECT_EQ(segments[1].code, 0xE0);
    const auto comments =
        std::count_if(segments.begin(), segments.end(), [](const t_marker& s) { return s.code == 0xFE; });
    if (GetParam().written) {
        EXPECT_EQ(comments, 1);
        EXPECT_EQ(segments[2].code, 0xFE);
        // Comparing the whole payload also shows that no terminating zero is added and that the
        // text is not converted.
        EXPECT_EQ(segments[2].data, t_bytes(GetParam().text.begin(), GetParam().text.end()));
        EXPECT_EQ(segments[3].code, 0xDB);
    } else {
        EXPECT_EQ(comments, 0);
        EXPECT_EQ(segments[2].code, 0xDB);
    }
}

// The first text mixes bytes outside ASCII with a control byte, to show that neither is changed or
// dropped. The 31999-byte text still fits one marker segment, whose payload may be up to 65533
// bytes.
INSTANTIATE_TEST_SUITE_P(
    Comments, JpegSaveComment,
    ::testing::Values(t_comment_case{"on", 1, "\xe3\x83\x86\xe3\x82\xb9\xe3\x83\x88 comment\x01", true},
                      t_comment_case{"off", 0, "not written", false}, t_comment_case{"on_but_empty", 1, "", false},
                      t_comment_case{"longest", 1, std::string(31999, 'k'), true}),
    [](const auto& info) { return std::string(info.param.name); });

// Quality 100 without subsampling keeps every pixel within a few steps, so
// a swapped channel or a flipped row order shows at once.
TEST_F(JpegSave, PassesBlueGreenRedTopRowFirst)
{
    // Widths 1 and 5 are narrower than one block and height 9 is one row more than a block, so
    // padding on the right and at the bottom is covered too.
    for (int width : {1, 5, 40}) {
        SCOPED_TRACE(width);
        const t_picture picture = photo_picture(width, 9);
        picture_to_image(picture, owned);
        t_settings settings = jpeg_settings();
        settings.jpeg_quality = 100;
        settings.jpeg_sampling = 1;
        const t_decoded_jpeg decoded = decode_jpeg(save(settings));
        ASSERT_TRUE(decoded.ok);
        ASSERT_EQ(decoded.samples.size(), picture.samples.size());
        // The decoded samples are compared with the original in its own order. The tolerance of 3
        // leaves room for rounding in the colour conversion and the DCT.
        for (std::size_t i = 0; i < picture.samples.size(); ++i)
            ASSERT_LE(std::abs(decoded.samples[i] - picture.samples[i]), 3) << "sample " << i;
    }
}

struct t_palette_case {
    int bits;
    int width;
};

void PrintTo(const t_palette_case& c, std::ostream* out) { *out << c.bits << " bits, " << c.width << " wide"; }

class JpegSavePalette : public JpegSave, public ::testing::WithParamInterface<t_palette_case> {};

// Palette images go through their 24-bit expansion: the file is colour
// whatever the palette, and each pixel keeps its entry's colour.
TEST_P(JpegSavePalette, ExpandsPaletteImagesToColour)
{
    const int bits = GetParam().bits;
    const int width = GetParam().width;
    const int height = 8;
    auto block = allocate_image(width, height, bits);
    ASSERT_TRUE(block);
    replace_image(owned, std::move(*block));
    const int entries = 1 << bits;
    // Palette entries are four bytes, with blue first. At 8 bits this is a gray ramp where entry i
    // has the value i. At 1 and 4 bits only blue varies, over a fixed green of 40 and red of 200,
    // so exchanged channels would show; at 4 bits, entry 1 gets blue 255 * 1 / 15 = 17.
    for (int i = 0; i < entries; ++i) {
        owned.palette[4 * i] = static_cast<std::uint8_t>(255 * i / (entries - 1));  // blue
        owned.palette[4 * i + 1] = static_cast<std::uint8_t>(bits == 8 ? 255 * i / (entries - 1) : 40);
        owned.palette[4 * i + 2] = static_cast<std::uint8_t>(bits == 8 ? 255 * i / (entries - 1) : 200);
    }
    // Columns in wide stripes of one entry, so the pixels stay sharp.
    auto entry_of = [&](int x) { return (x / 8) % entries; };
    const std::uint64_t stride = row_stride(width, bits);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // All rows get the same content, so the order of rows plays no part in this test.
            std::uint8_t* row = owned.pixels + stride * static_cast<std::uint64_t>(y);
            const int entry = entry_of(x);
            // Below 8 bits the leftmost pixel takes the highest bits of its byte: at 4 bits, even
            // columns use the upper half; at 1 bit, column 8 sets bit 7 of byte 1. Values are
            // merged with OR, which needs the pixel memory to start out as zero.
            if (bits == 8)
                row[x] = static_cast<std::uint8_t>(entry);
            else if (bits == 4)
                row[x / 2] = static_cast<std::uint8_t>(row[x / 2] | (x % 2 ? entry : entry << 4));
            else
                row[x / 8] = static_cast<std::uint8_t>(row[x / 8] | entry << (7 - x % 8));
        }
    t_settings settings = jpeg_settings();
    settings.jpeg_quality = 100;
    settings.jpeg_sampling = 1;
    const t_decoded_jpeg decoded = decode_jpeg(save(settings));
    ASSERT_TRUE(decoded.ok);
    ASSERT_EQ(decoded.components, 3);
    // Decoded samples run red, green, blue while the palette runs blue, green, red; the index 2 -
    // c turns one order into the other.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                ASSERT_LE(std::abs(decoded.samples[(static_cast<std::size_t>(y) * width + x) * 3 + c] -
                                   owned.palette[4 * entry_of(x) + 2 - c]),
                          3)
                    << "x " << x << " y " << y;
}

// 9 pixels at 1 bit and 35 at 4 bits end in the middle of a byte, so the expansion has to stop at
// the width and not at the byte boundary.
INSTANTIATE_TEST_SUITE_P(Depths, JpegSavePalette,
                         ::testing::Values(t_palette_case{1, 9}, t_palette_case{4, 35}, t_palette_case{8, 64}));

// /dev/full takes nothing: the buffer flush inside compression (a large
// image) and the final one (a small image) both report the failure.
TEST_F(JpegSave, ShortWritesFail)
{
    for (int side : {8, 600}) {
        SCOPED_TRACE(side);
        picture_to_image(photo_picture(side, side), owned);
        platform::File full = platform::File::create("/dev/full");
        // /dev/full opens like any other file and refuses data only when it is written, so a
        // failed open would mean the environment is at fault.
        ASSERT_TRUE(full.is_open());
        EXPECT_FALSE(jpeg_save(jpeg_options(jpeg_settings()), owned, {}, full));
    }
}

TEST_F(JpegSave, ImpossibleParametersFail)
{
    t_settings settings = jpeg_settings();
    settings.jpeg_sampling = 0;
    t_bytes file;
    EXPECT_FALSE(save_jpeg_bytes(dir, settings, owned, {}, file));
    // Starts again from valid settings; the sampling of 0 would otherwise make the next save fail
    // for the wrong reason.
    settings = jpeg_settings();
    settings.comment_on = 1;
    // A segment's 16-bit length counts its own two bytes, so the payload can be 65535 - 2 = 65533
    // bytes at most. This text is one byte longer.
    EXPECT_FALSE(save_jpeg_bytes(dir, settings, owned, std::string(65534, 'x'), file));
    // Only the depth field changes, not the pixels behind it. The image no longer describes its
    // memory after this, so the check has to come last.
    owned.bit_count = 16;
    EXPECT_FALSE(save_jpeg_bytes(dir, jpeg_settings(), owned, {}, file));
}

// A gray JPEG loads with a gray palette and saves again as colour unless
// JGray asks for gray.
TEST_F(JpegSave, GrayImageRoundTrip)
{
    // One component needs exactly one pair of sampling factors, and both colour spaces are set to
    // gray so that the encoder converts nothing.
    t_encode_options options;
    options.input_space = JCS_GRAYSCALE;
    options.file_space = JCS_GRAYSCALE;
    options.sampling = {{1, 1}};
    t_image gray;
    ASSERT_EQ(load_jpeg_bytes(dir, encode_jpeg(photo_picture(24, 16, 1), options), gray), t_jpeg_status::ok);
    record_loaded_image(gray);
    // The gray file arrives as an 8-bit palette image, so the saves below also go through the
    // palette expansion.
    ASSERT_EQ(gray.bit_count, 8);
    t_bytes file;
    ASSERT_TRUE(save_jpeg_bytes(dir, jpeg_settings(), gray, {}, file));
    EXPECT_EQ(decode_jpeg(file).color_space, JCS_YCbCr);
    t_settings settings = jpeg_settings();
    settings.jpeg_gray = 1;
    ASSERT_TRUE(save_jpeg_bytes(dir, settings, gray, {}, file));
    EXPECT_EQ(decode_jpeg(file).color_space, JCS_GRAYSCALE);
}

}  // namespace

}  // namespace kelvane
