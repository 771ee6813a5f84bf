/*
 * Compares shrink_image with slow reference versions written straight from the definitions of an
 * exact area average and a quick whole-pixel average. One of the two resamples a line of values; a
 * picture is done by running it over the columns and then the rows of each colour. The result is
 * laid out as a complete 24-bit bitmap block, so header and row padding are compared along with
 * the pixels. Since shrink_image works in place, the reference is computed before it runs. Tables
 * and random sizes cover rounding, palettes, awkward ratios and the number ranges of the sums.
 */
#include "imaging/shrink.h"
#include "tests/imaging/test_image.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numeric>
#include <random>
#include <string>

namespace kelvane {

namespace {

using Line = std::vector<unsigned>;

// Exact area average as defined: every source pixel split into e
// sub-samples, output k the sum of sub-samples k·d .. k·d + d − 1 over d.
Line exact_by_definition(const Line& line, std::uint64_t new_length)
{
    // Dividing both lengths by their greatest common divisor keeps the sub-sample counts small
    // without changing any average: 400 to 80 becomes d = 5, e = 1. As line.size() × e equals
    // new_length × d, the last sub-sample falls in the last source pixel.
    const std::uint64_t g = std::gcd<std::uint64_t>(line.size(), new_length);
    const std::uint64_t d = line.size() / g;
    const std::uint64_t e = new_length / g;
    Line out(new_length);
    for (std::uint64_t k = 0; k < new_length; ++k) {
        std::uint64_t sum = 0;
        // For 4 to 3, d = 4 and e = 3: output 0 takes sub-samples 0 to 3, and s / e gives pixels
        // 0, 0, 0, 1. With 10 and 20 there the sum is 50.
        for (std::uint64_t s = k * d; s < k * d + d; ++s)
            sum += line[s / e];
        // Truncates and does not round: 50 / 4 gives 12. The tests compare exact bytes, so the
        // real code has to drop the fraction too.
        out[k] = static_cast<unsigned>(sum / d);
    }
    return out;
}

// Quick whole-pixel average as defined: n = ⌊(d + r) / e⌋ pixels, r :=
// (d + r) mod e, output (2 × first + the rest) / (n + 1).
Line quick_by_definition(const Line& line, std::uint64_t new_length)
{
    const std::uint64_t g = std::gcd<std::uint64_t>(line.size(), new_length);
    const std::uint64_t d = line.size() / g;
    const std::uint64_t e = new_length / g;
    Line out(new_length);
    std::uint64_t r = 0;
    std::uint64_t position = 0;
    for (std::uint64_t k = 0; k < new_length; ++k) {
        // The remainder carries unused parts of a pixel to the next output. For 4 to 3, n is 1, 1,
        // 2 while r goes 1, 2, 0, which uses up all four pixels. This needs new_length ≤
        // line.size(): then d ≥ e and n is at least 1.
        const std::uint64_t n = (d + r) / e;
        r = (d + r) % e;
        // The first pixel counts twice, hence the divisor n + 1. With n = 1 that is 2v / 2 and the
        // pixel passes unchanged; with 30 and 40 it is (60 + 40) / 3 = 33.
        std::uint64_t sum = 2 * line[position];
        for (std::uint64_t i = 1; i < n; ++i)
            sum += line[position + i];
        out[k] = static_cast<unsigned>(sum / (n + 1));
        position += n;
    }
    return out;
}

// The resampling as defined, on colours, to new_w × new_h: columns first,
// then rows; the block a 24-bit result must have.
std::vector<std::uint8_t> resample_by_definition(const t_image& source, std::int64_t new_w, std::int64_t new_h,
                                                 bool quick)
{
    const std::int64_t w = source.width;
    const std::int64_t h = source.height;
    // Both functions have the same signature, so this is a plain function pointer used for columns
    // and rows alike.
    auto resample = quick ? quick_by_definition : exact_by_definition;

    // planes[c][row][x], memory rows.
    std::vector<std::vector<Line>> planes(3, std::vector<Line>(h, Line(w)));
    for (std::int64_t row = 0; row < h; ++row)
        for (std::int64_t x = 0; x < w; ++x) {
            // colour_of resolves palette indexes, so averages are taken over colours and not over
            // index values, whatever the bit depth.
            const auto colour = colour_of(source, x, row);
            for (int c = 0; c < 3; ++c)
                planes[c][row][x] = colour[c];
        }
    // The order of the passes shows in the result, because each one truncates. Rows 1 1 and 2 0
    // shrunk to a single pixel give 1, 0 and then 0 with columns first, but 1, 1 and then 1 with
    // rows first.
    for (auto& plane : planes) {
        // Skipping a side that keeps its length only saves work: with d = e = 1 both averages
        // return the line as it was.
        if (new_h != h) {
            std::vector<Line> shrunk(new_h, Line(w));
            for (std::int64_t x = 0; x < w; ++x) {
                Line column(h);
                for (std::int64_t row = 0; row < h; ++row)
                    column[row] = plane[row][x];
                // A column is gathered into a line of its own since planes are stored by row; its
                // result is then scattered back over the new_h shorter rows.
                const Line out = resample(column, new_h);
                for (std::int64_t row = 0; row < new_h; ++row)
                    shrunk[row][x] = out[row];
            }
            plane = shrunk;
        }
        if (new_w != w)
            for (auto& row : plane)
                row = resample(row, new_w);
    }

    const auto width = static_cast<std::int32_t>(new_w);
    const auto height = static_cast<std::int32_t>(new_h);
    const std::uint64_t stride = row_stride(width, 24);
    // The vector starts out zeroed, so padding bytes at the end of each row are expected to be 0
    // in the shrunk image as well.
    std::vector<std::uint8_t> bytes(bitmap_header_size + stride * height);
    fill_bitmap_header(width, height, 24, bytes.data());
    // Rows go out in the memory order in which they were read, so nothing is flipped between
    // source and result.
    for (std::int64_t row = 0; row < new_h; ++row)
        for (std::int64_t x = 0; x < new_w; ++x)
            for (int c = 0; c < 3; ++c)
                bytes[bitmap_header_size + stride * row + 3 * x + c] = static_cast<std::uint8_t>(planes[c][row][x]);
    return bytes;
}

// The whole step as defined by width or by height: the fixed side is the
// size, the other R(size × other / fixed), at least 1.
std::vector<std::uint8_t> shrink_by_definition(const t_image& source, const t_shrink_options& settings)
{
    const std::int64_t w = source.width;
    const std::int64_t h = source.height;
    std::int64_t new_w = settings.size;
    std::int64_t new_h = settings.size;
    // Tells only height from everything else, so settings with another rule than width or height
    // need their sizes worked out elsewhere and passed to resample_by_definition. Adding 0.5 and
    // cutting off rounds halves up: 4 × 2 to width 3 gives 1.5, so 2.
    if (settings.rule == t_size_rule::height)
        new_w = std::max<std::int64_t>(1, static_cast<std::int64_t>(static_cast<double>(settings.size * w) / h + 0.5));
    else
        new_h = std::max<std::int64_t>(1, static_cast<std::int64_t>(static_cast<double>(settings.size * h) / w + 0.5));
    return resample_by_definition(source, new_w, new_h, settings.quick);
}

// The input must hold four values, because the test below builds a picture of four pixels from it;
// new_length must equal the length of the expected output.
struct WorkedExample {
    bool quick;
    std::int32_t new_length;
    Line in;
    Line out;
};

// The pairs with the same input separate the two averages: 0, 255 gives 255 / 2 = 127 when exact,
// but (2 × 0 + 255) / 3 = 85 when quick. Expected values are spelled out by hand here, so the
// reference functions play no part.
const WorkedExample worked_examples[] = {
    {false, 3, {10, 20, 30, 40}, {(3 * 10 + 20) / 4, (2 * 20 + 2 * 30) / 4, (30 + 3 * 40) / 4}},
    {true, 3, {10, 20, 30, 40}, {10, 20, (2 * 30 + 40) / 3}},
    {false, 2, {0, 255, 0, 255}, {127, 127}},
    {true, 2, {0, 255, 0, 255}, {85, 85}},
    {true, 2, {255, 0, 90, 30}, {(2 * 255) / 3, (2 * 90 + 30) / 3}},
};

TEST(Shrink, WorkedExamplesAlongRowsAndColumns)
{
    for (const auto& example : worked_examples)
        for (bool along_columns : {false, true}) {
            SCOPED_TRACE(std::string(example.quick ? "quick" : "exact") + " 4 -> " +
                         std::to_string(example.new_length) + (along_columns ? " columns" : " rows"));
            // A 4 × 1 image by width (height R(N / 4) = 1) or a 1 × 4 image by height.
            t_image owned = make_test_image(along_columns ? 1 : 4, along_columns ? 4 : 1, 24);
            for (int i = 0; i < 4; ++i) {
                const unsigned v = example.in[i];
                // The middle colour gets the inverse, so that mixing up neighbouring bytes would
                // change colours 0 and 2. It is not compared itself: truncation breaks the
                // symmetry, as 255 and 0 average to 127, not to 255 − 127 = 128.
                set_pixel(owned, along_columns ? 0 : i, along_columns ? i : 0, v | (255 - v) << 8 | v << 16);
            }
            ASSERT_TRUE(shrink_image(owned, shrink_options_of(example.new_length, along_columns, example.quick)));
            ASSERT_EQ(owned.width, along_columns ? 1 : example.new_length);
            ASSERT_EQ(owned.height, along_columns ? example.new_length : 1);
            for (int k = 0; k < example.new_length; ++k) {
                const auto colour = colour_of(owned, along_columns ? 0 : k, along_columns ? k : 0);
                EXPECT_EQ(colour[0], example.out[k]) << k;
                EXPECT_EQ(colour[2], example.out[k]) << k;
            }
        }
}

TEST(Shrink, FourByFourToThreeAveragesBothWays)
{
    // The palette maps index i to grey i, so each pixel value below is also its colour and the
    // sums can be followed by hand.
    t_image owned = make_test_image(4, 4, 8);
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c)
            owned.palette[4 * i + c] = static_cast<std::uint8_t>(i);
    const unsigned values[4][4] = {{0, 40, 80, 120}, {160, 200, 240, 255}, {10, 20, 30, 40}, {255, 0, 255, 0}};
    for (int row = 0; row < 4; ++row)
        for (int x = 0; x < 4; ++x)
            set_pixel(owned, x, row, values[row][x]);
    const auto settings = shrink_options_of(3, false, false);
    // Taken while owned still holds the 4 × 4 source; shrink_image replaces it.
    const auto expected = shrink_by_definition(owned, settings);
    ASSERT_TRUE(shrink_image(owned, settings));
    EXPECT_EQ(owned.width, 3);
    EXPECT_EQ(owned.height, 3);
    // Columns first: row 0 of column 0 is (3·0 + 160) / 4 = 40, of column 1
    // (3·40 + 200) / 4 = 80; then across: (3·40 + 80) / 4 = 50.
    EXPECT_EQ(colour_of(owned, 0, 0)[1], 50);
    EXPECT_EQ(block_bytes(owned), expected);
}

TEST(Shrink, SizesThatDoNotShrinkTheFixedSideLeaveTheImage)
{
    struct Case {
        std::int32_t width, height, size;
        bool by_height;
    };
    // The fixed side would grow from 64 to 80, stay at 64, or grow from 3 to 100 in height; the
    // last case has size 0. In each, false has to mean that the image is untouched.
    const Case cases[] = {{64, 48, 80, false}, {64, 48, 64, false}, {1000, 3, 100, true}, {64, 48, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " size " + std::to_string(c.size));
        // Four bits, because a successful shrink turns the image into 24 bits without a palette;
        // an unwanted conversion would then show in the checks below even if the size stayed.
        t_image owned = make_test_image(c.width, c.height, 4);
        std::mt19937 random(1);
        fill_random(owned, random);
        const auto before = block_bytes(owned);
        EXPECT_FALSE(shrink_image(owned, shrink_options_of(c.size, c.by_height, true)));
        EXPECT_EQ(owned.bit_count, 4);
        EXPECT_NE(owned.palette, nullptr);
        EXPECT_EQ(block_bytes(owned), before);
    }
}

TEST(Shrink, TargetSizeRounding)
{
    struct Case {
        std::int32_t width, height, size;
        bool by_height;
        std::int32_t new_width, new_height;
    };
    // The expected sizes are written out and checked apart from the bytes, so an error shared by
    // shrink_by_definition and shrink_image would still show up.
    const Case cases[] = {
        {1000, 1, 10, false, 10, 1},  // R(0.01) = 0 becomes 1
        {4, 2, 3, false, 3, 2},  // R(1.5) = 2: half-way goes up, no vertical pass
        {640, 480, 320, false, 320, 240},
        {30, 100, 7, true, 2, 7},  // R(2.1) = 2
        {50, 100, 9, true, 5, 9},  // R(4.5) = 5
        {3, 7, 2, true, 1, 2},  // R(0.857) = 1
    };
    std::mt19937 random(3);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " size " + std::to_string(c.size));
        t_image owned = make_test_image(c.width, c.height, 24);
        fill_random(owned, random);
        const auto settings = shrink_options_of(c.size, c.by_height, false);
        const auto expected = shrink_by_definition(owned, settings);
        ASSERT_TRUE(shrink_image(owned, settings));
        EXPECT_EQ(owned.width, c.new_width);
        EXPECT_EQ(owned.height, c.new_height);
        EXPECT_EQ(block_bytes(owned), expected);
    }
}

TEST(Shrink, PaletteImagesComeOutAs24BitsWithoutPalette)
{
    std::mt19937 random(5);
    for (int bits : {1, 4, 8, 24})
        for (bool quick : {false, true}) {
            SCOPED_TRACE(std::to_string(bits) + " bits" + (quick ? " quick" : " exact"));
            t_image owned = make_test_image(64, 48, bits);
            fill_random(owned, random);
            const auto settings = shrink_options_of(32, false, quick);
            const auto expected = shrink_by_definition(owned, settings);
            ASSERT_TRUE(shrink_image(owned, settings));
            EXPECT_EQ(owned.bit_count, 24);
            EXPECT_EQ(owned.palette, nullptr);
            // Pixels must follow the header directly, with no gap left where the source had its
            // palette.
            EXPECT_EQ(owned.pixels, owned.header + bitmap_header_size);
            EXPECT_EQ(block_bytes(owned), expected);
        }
}

TEST(Shrink, MatchesTheDefinitionsOnRandomSizesAndRatios)
{
    std::mt19937 random(20240502);
    std::uniform_int_distribution<std::int32_t> side(1, 120);
    for (int round = 0; round < 400; ++round) {
        // The three choices repeat every 4, 8 and 16 rounds, so each of the 16 combinations of
        // depth, method and direction comes up 25 times in 400 rounds.
        const int bits = std::array{1, 4, 8, 24}[round % 4];
        const bool quick = round % 8 >= 4;
        const bool by_height = round % 16 >= 8;
        // The added 1 makes each side at least 2. Otherwise fixed could be 1 and the size range
        // below would run from 1 to 0, which the distribution does not allow.
        const std::int32_t w = side(random) + 1;
        const std::int32_t h = side(random) + 1;
        const std::int32_t fixed = by_height ? h : w;
        // At most fixed − 1, so the fixed side shrinks in every round and shrink_image has to
        // return true.
        const std::int32_t size = std::uniform_int_distribution<std::int32_t>(1, fixed - 1)(random);
        SCOPED_TRACE(std::to_string(bits) + " bits " + std::to_string(w) + "x" + std::to_string(h) + " to " +
                     std::to_string(size) + (by_height ? " tall" : " wide") + (quick ? " quick" : " exact"));
        t_image owned = make_test_image(w, h, bits);
        fill_random(owned, random);
        const auto settings = shrink_options_of(size, by_height, quick);
        const auto expected = shrink_by_definition(owned, settings);
        ASSERT_TRUE(shrink_image(owned, settings));
        ASSERT_EQ(block_bytes(owned), expected);
    }
}

TEST(Shrink, MatchesTheDefinitionsWhereTheSidesShareNoDivisor)
{
    // d and e large: 1000 → 999 puts 1000 sub-samples in each output pixel.
    struct Case {
        std::int32_t width, height, size;
        bool by_height;
    };
    // For 4000 to 3999 the quick method takes one pixel per output while r grows by 1 each time;
    // only at the last output does (4000 + 3998) / 3999 reach 2. A remainder lost anywhere along
    // the row would therefore show at its end.
    const Case cases[] = {{1000, 3, 999, false}, {997, 2, 3, false},     {1000, 2, 1, false}, {3, 1000, 999, true},
                          {5, 1009, 1008, true}, {4000, 2, 3999, false}, {30, 40, 29, false}};
    std::mt19937 random(11);
    for (const auto& c : cases)
        for (bool quick : {false, true}) {
            SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " to " + std::to_string(c.size) +
                         (quick ? " quick" : " exact"));
            t_image owned = make_test_image(c.width, c.height, 24);
            fill_random(owned, random);
            const auto settings = shrink_options_of(c.size, c.by_height, quick);
            const auto expected = shrink_by_definition(owned, settings);
            ASSERT_TRUE(shrink_image(owned, settings));
            ASSERT_EQ(block_bytes(owned), expected);
        }
}

TEST(Shrink, MatchesTheDefinitionsOnEverySummingPath)
{
    // Sums are kept in 16 bits when 255 × divisor fits (exact) or, up to 64
    // taps, as the sum modulo 2^16 beside an estimate of the quotient;
    // otherwise in 32 bits. Rows are shrunk 32 at a time, turned in blocks
    // of 16 bytes, and wider than 65536 pixels one by one; columns 2048
    // bytes at a time. Saturated pictures give the largest sums.
    struct Case {
        std::int32_t width, height, size;
        bool by_height;
        const char* path;
    };
    // The sizes sit on either side of the limits. For 2570 to 10 the exact divisor is 257 and 255
    // × 257 = 65535 just fits in 16 bits, while quick divides by 258 and reaches 65790. For 995 to
    // 15 the common divisor 5 leaves d = 199, so 68 taps still fit. When changing a limit in the
    // shrinker, pick new sizes here to match.
    const Case cases[] = {
        {300, 200, 299, false, "columns exact, rows estimated (d 300), short last block of rows"},
        {997, 40, 16, false, "rows estimated with 64 taps"},
        {40, 997, 16, true, "columns estimated with 64 taps"},
        {995, 30, 15, false, "rows exact with 68 taps (d 199)"},
        {2570, 3, 10, false, "rows exact at d 257; quick beyond 16 bits"},
        {2580, 3, 10, false, "rows beyond 16 bits (d 258, 260 taps)"},
        {997, 3, 15, false, "rows beyond 16 bits (d 997, 68 taps)"},
        {700, 40, 39, true, "columns in two runs of lanes, rows estimated"},
        {100, 66, 50, false, "33 rows: one block and one row"},
        {100, 64, 50, false, "32 rows: one whole block"},
        {66000, 2, 33000, false, "rows too wide to turn"},
        {17, 5, 5, false, "rows of 51 bytes (a tail of 3) to 15 (no whole group)"},
    };
    std::mt19937 random(20240503);
    std::uniform_int_distribution<unsigned> any(0, 0xFFFFFF);
    std::uniform_int_distribution<unsigned> high(240, 255);
    // White has to come out as 255 everywhere, so a sum that wraps is plain to see; bright values
    // from 240 to 255 keep the sums near the top without making them all equal. Random and bright
    // draw from one engine, so adding a case changes the pictures of those after it.
    const std::pair<const char*, std::function<unsigned()>> fills[] = {
        {"random", [&] { return any(random); }},
        {"white", [] { return 0xFFFFFFu; }},
        {"bright", [&] { return high(random) | high(random) << 8 | high(random) << 16; }},
    };
    for (const auto& c : cases)
        for (const auto& [fill_name, fill] : fills)
            for (bool quick : {false, true}) {
                SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " to " +
                             std::to_string(c.size) + " " + fill_name + (quick ? " quick: " : " exact: ") + c.path);
                t_image owned = make_test_image(c.width, c.height, 24);
                // Filled pixel by pixel instead of with fill_random, so that the chosen fill
                // controls how large the sums get.
                for (std::int64_t row = 0; row < c.height; ++row)
                    for (std::int64_t x = 0; x < c.width; ++x)
                        set_pixel(owned, x, row, fill());
                const auto settings = shrink_options_of(c.size, c.by_height, quick);
                const auto expected = shrink_by_definition(owned, settings);
                ASSERT_TRUE(shrink_image(owned, settings));
                ASSERT_EQ(block_bytes(owned), expected);
            }
}

TEST(Shrink, EverySizeRuleOnLandscapePortraitSquareAndTinyPictures)
{
    using R = t_size_rule;
    struct Case {
        std::int32_t width, height;
        R rule;
        // box_height matters only to fit_box, where size is the width of the box; the rows for
        // other rules leave it 0.
        std::int32_t size, box_height;
        std::int32_t new_width, new_height;  // 0: not shrunk
    };
    // Percent rounds each side from its own source side. At 33 percent, 120 × 80 gives R(39.6) =
    // 40 and R(26.4) = 26; working the height out from the rounded width would give R(26.67) = 27.
    const Case cases[] = {
        // Landscape.
        {120, 80, R::width, 60, 0, 60, 40},
        {120, 80, R::height, 60, 0, 90, 60},
        {120, 80, R::long_edge, 60, 0, 60, 40},
        {120, 80, R::short_edge, 60, 0, 90, 60},
        {120, 80, R::long_edge, 119, 0, 119, 79},  // R(79.33)
        {120, 80, R::long_edge, 120, 0, 0, 0},  // the long side already fits
        {120, 80, R::short_edge, 80, 0, 0, 0},
        {120, 80, R::short_edge, 200, 0, 0, 0},  // never enlarged
        {120, 80, R::fit_box, 60, 60, 60, 40},  // the width bounds
        {120, 80, R::fit_box, 100, 50, 75, 50},  // the height bounds
        {120, 80, R::fit_box, 60, 0, 60, 40},  // no height: a square box
        {120, 80, R::fit_box, 90, 60, 90, 60},  // both bound alike
        {120, 80, R::fit_box, 120, 80, 0, 0},  // fits exactly
        {120, 80, R::fit_box, 500, 80, 0, 0},
        {120, 80, R::fit_box, 500, 79, 119, 79},  // R(118.5) goes up
        {120, 80, R::percent, 50, 0, 60, 40},
        {120, 80, R::percent, 33, 0, 40, 26},  // R(39.6), R(26.4)
        {120, 80, R::percent, 99, 0, 119, 79},  // R(118.8), R(79.2)
        {120, 80, R::percent, 100, 0, 0, 0},
        {120, 80, R::percent, 250, 0, 0, 0},
        {120, 80, R::percent, 0, 0, 0, 0},
        {120, 80, R::long_edge, 0, 0, 0, 0},
        // Portrait.
        {80, 120, R::long_edge, 60, 0, 40, 60},
        {80, 120, R::short_edge, 60, 0, 60, 90},
        {80, 120, R::fit_box, 60, 60, 40, 60},  // the height bounds
        {80, 120, R::fit_box, 50, 100, 50, 75},  // the width bounds
        {80, 120, R::percent, 50, 0, 40, 60},
        {80, 120, R::long_edge, 120, 0, 0, 0},
        // Square.
        {90, 90, R::long_edge, 45, 0, 45, 45},
        {90, 90, R::short_edge, 45, 0, 45, 45},
        {90, 90, R::fit_box, 45, 30, 30, 30},
        {90, 90, R::fit_box, 30, 45, 30, 30},
        {90, 90, R::percent, 10, 0, 9, 9},
        // Tiny: sides rounded to at least 1, halves up.
        {3, 2, R::long_edge, 1, 0, 1, 1},  // R(0.67)
        {3, 2, R::short_edge, 1, 0, 2, 1},  // R(1.5)
        {3, 2, R::fit_box, 1, 1, 1, 1},
        {3, 2, R::percent, 1, 0, 1, 1},  // R(0.03) becomes 1
        {3, 2, R::percent, 50, 0, 2, 1},  // R(1.5), R(1)
        {5, 3, R::percent, 50, 0, 3, 2},  // R(2.5), R(1.5)
        {1000, 1, R::long_edge, 10, 0, 10, 1},
        {1, 1000, R::short_edge, 1, 0, 0, 0},
        {1, 1, R::percent, 50, 0, 0, 0},  // R(0.5) is 1: nothing smaller
        {2, 1, R::percent, 50, 0, 1, 1},
        {1, 1, R::long_edge, 1, 0, 0, 0},
        // A number beyond the rules shrinks by height, as any Vertical but 0 once did.
        {120, 80, static_cast<R>(9), 60, 0, 90, 60},
    };
    std::mt19937 random(26);
    for (const auto& c : cases)
        for (bool quick : {false, true}) {
            SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " rule " +
                         std::to_string(static_cast<int>(c.rule)) + " size " + std::to_string(c.size) + " box " +
                         std::to_string(c.box_height) + (quick ? " quick" : " exact"));
            // The false passed for by_height has no effect on the outcome, as the rule is
            // overwritten on the next line.
            t_shrink_options settings = shrink_options_of(c.size, false, quick);
            settings.rule = c.rule;
            settings.box_height = c.box_height;
            t_image owned = make_test_image(c.width, c.height, 24);
            fill_random(owned, random);
            // Asked before shrinking, so the computed size is checked apart from the resampling;
            // both must agree on whether there is anything to shrink.
            const std::optional<t_shrink_size> target = shrink_target(c.width, c.height, settings);
            if (c.new_width == 0) {
                EXPECT_FALSE(target);
                const auto before = block_bytes(owned);
                EXPECT_FALSE(shrink_image(owned, settings));
                EXPECT_EQ(block_bytes(owned), before);
                // With no target there is no reference picture to build; the unchanged bytes were
                // the whole check.
                continue;
            }
            ASSERT_TRUE(target);
            EXPECT_EQ(target->width, c.new_width);
            EXPECT_EQ(target->height, c.new_height);
            // The sizes come from the table and not from shrink_by_definition, which knows only
            // the width and height rules.
            const auto expected = resample_by_definition(owned, c.new_width, c.new_height, quick);
            ASSERT_TRUE(shrink_image(owned, settings));
            EXPECT_EQ(block_bytes(owned), expected);
        }
}

}  // namespace

}  // namespace kelvane
