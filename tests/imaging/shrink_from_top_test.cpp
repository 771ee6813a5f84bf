/*
 * Checks that two shrinkers fed one row at a time give, byte for byte, what turning the whole
 * picture upright and then shrinking it gives. Both are driven by the same loop: ask for a row
 * buffer, fill it, report the row done, and call finish once the last row is in. The reference
 * comes from orient_image followed by shrink_image, which change the picture in place, so the
 * streamed result has to be taken first. Two further tests list inputs for which make must give
 * nothing.
 */
#include "imaging/shrink.h"
#include "imaging/orient.h"
#include "imaging/shrink_from_top.h"
#include "imaging/shrink_sideways.h"
#include "tests/imaging/test_image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

namespace kelvane {

namespace {

// The image's rows fed from the top, as a decoder gives them.
template <class Shrink>
void feed_from_top(const t_image& source, Shrink& shrink)
{
    // Rows lie stride bytes apart, which can be more than the 3 × width bytes copied below, so
    // padding at the end of a row is not passed on.
    const std::uint64_t stride = stride_of(source);
    // Memory holds the bottom row first, so the top one has index height − 1. The index is signed
    // because an unsigned one could not drop below 0 and the loop would not end.
    for (std::int64_t row = source.height - 1; row >= 0; --row) {
        std::memcpy(shrink.next_row(), source.pixels + stride * static_cast<std::uint64_t>(row),
                    3 * static_cast<std::uint64_t>(source.width));
        // Each row_done closes the buffer got from next_row, so the pointer is fetched anew for
        // every row and not kept across this call.
        shrink.row_done();
    }
}

t_image shrunk_from_top(const t_image& source, t_shrink_from_top& shrink)
{
    feed_from_top(source, shrink);
    t_image shrunk;
    // finish is valid here because feed_from_top has delivered all source.height rows, the number
    // that make was told to expect.
    replace_image(shrunk, shrink.finish());
    return shrunk;
}

}  // namespace

// Upright, or mirrored or turned half way: the same as turning the whole
// picture upright, then shrinking it.
TEST(ShrinkFromTop, MakesWhatShrinkingTheWholeImageMakes)
{
    struct Case {
        std::int32_t width, height, size;
        bool by_height;
        const char* what;
    };
    const Case cases[] = {
        {400, 300, 80, false, "a photo's ratio: five rows to one, shared boundary rows"},
        {300, 400, 80, true, "by height"},
        {397, 211, 101, false, "no common divisor: a boundary row in almost every output"},
        {100, 66, 50, false, "33 output rows: one block and one row"},
        {100, 64, 50, false, "32 output rows: one whole block"},
        {64, 1000, 3, false, "many source rows to each output"},
        {997, 40, 16, false, "estimated sums along the rows"},
        {40, 997, 16, true, "estimated sums down the columns"},
        {9, 7, 8, false, "one row fewer"},
    };
    const std::pair<t_orientation, const char*> orientations[] = {
        {t_orientation::upright, "upright"},
        {t_orientation::mirrored, "mirrored"},
        {t_orientation::upside_down, "upside down"},
        {t_orientation::flipped, "flipped"},
    };
    std::mt19937 random(20261220);
    for (const auto& c : cases)
        for (const auto& [orientation, orientation_name] : orientations)
            for (bool quick : {false, true}) {
                SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " to " +
                             std::to_string(c.size) + " " + orientation_name + (quick ? " quick: " : " exact: ") +
                             c.what);
                // 24 bits, because feed_from_top copies three bytes per pixel and looks up no
                // palette.
                t_image whole = make_test_image(c.width, c.height, 24);
                fill_random(whole, random);
                const auto settings = shrink_options_of(c.size, c.by_height, quick);
                auto shrink = t_shrink_from_top::make(c.width, c.height, orientation, settings);
                // ASSERT, not EXPECT: the next line dereferences shrink, which is empty when make
                // declines.
                ASSERT_TRUE(shrink);
                // Has to come before orient_image and shrink_image, which overwrite whole with the
                // reference result.
                const t_image shrunk = shrunk_from_top(whole, *shrink);
                ASSERT_TRUE(orient_image(whole, orientation));
                ASSERT_TRUE(shrink_image(whole, settings));
                ASSERT_EQ(block_bytes(shrunk), block_bytes(whole));
            }
}

TEST(ShrinkFromTop, DeclinesQuarterTurnsAndWhatShrinkImageDoesNotDoInOneGo)
{
    struct Case {
        std::int32_t width, height, size;
        bool by_height;
        const char* why;
    };
    // Each size fails for one reason. For 2580 to 10 the reduced divisor is 258, and 255 × 258 =
    // 65790 no longer fits in 16 bits; for 100 × 1 to 50 the height is 0.5, rounded up to 1, so no
    // rows are merged.
    const Case cases[] = {
        {100, 50, 100, false, "the size does not shrink the width"},
        {100, 1, 50, false, "the height stays one row"},
        {1, 100, 50, true, "the width stays one pixel"},
        {66000, 2, 33000, false, "rows too wide to turn"},
        {2580, 3, 10, false, "sums beyond 16 bits along the rows"},
        {3, 2580, 10, true, "sums beyond 16 bits down the columns"},
    };
    for (const auto& c : cases)
        for (bool quick : {false, true}) {
            SCOPED_TRACE(std::string(c.why) + (quick ? " (quick)" : " (exact)"));
            EXPECT_FALSE(t_shrink_from_top::make(c.width, c.height, t_orientation::upright,
                                                 shrink_options_of(c.size, c.by_height, quick)));
        }
    // Size 50 is below both 100 and 200, so the orientation alone is the ground for declining.
    for (t_orientation orientation : {t_orientation::turned_left, t_orientation::transversed})
        EXPECT_FALSE(t_shrink_from_top::make(100, 200, orientation, shrink_options_of(50, false, false)));
}

// Stored on its side: the same as turning the whole picture upright, then
// shrinking it.
TEST(ShrinkSideways, MakesWhatTurningUprightAndShrinkingMakes)
{
    struct Case {
        std::int32_t width, height, size;  // stored; the size is the upright picture's
        bool by_height;
        const char* what;
    };
    // The upright picture swaps the stored sides: 66 × 100 becomes 100 × 66 and shrinks to 50 ×
    // 33, and 1000 × 64 by height 40 becomes 64 × 1000, 25 rows to each output row.
    const Case cases[] = {
        {300, 400, 80, false, "a portrait photo's ratio"},
        {211, 397, 101, false, "no common divisor"},
        {397, 211, 50, true, "by height, wider than tall when stored"},
        {66, 100, 50, false, "33 upright rows: a short last block"},
        {1000, 64, 40, true, "25 stored pixels to each output"},
    };
    const std::pair<t_orientation, const char*> quarter_turns[] = {
        {t_orientation::turned_left, "turned left"},
        {t_orientation::turned_right, "turned right"},
        {t_orientation::transposed, "transposed"},
        {t_orientation::transversed, "transversed"},
    };
    std::mt19937 random(20261221);
    for (const auto& c : cases)
        for (const auto& [orientation, orientation_name] : quarter_turns)
            for (bool quick : {false, true}) {
                SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " to " +
                             std::to_string(c.size) + " " + orientation_name + (quick ? " quick: " : " exact: ") +
                             c.what);
                t_image stored = make_test_image(c.width, c.height, 24);
                fill_random(stored, random);
                const auto settings = shrink_options_of(c.size, c.by_height, quick);
                auto shrink = t_shrink_sideways::make(c.width, c.height, orientation, settings);
                ASSERT_TRUE(shrink);
                feed_from_top(stored, *shrink);
                t_image shrunk;
                // Unlike the upright shrinker, this finish fills an image given to it and reports
                // success, so the result is checked before it is compared.
                ASSERT_TRUE(shrink->finish(shrunk));
                // Turning first swaps width and height, so that settings then apply to the upright
                // sides, as they did in make.
                ASSERT_TRUE(orient_image(stored, orientation));
                ASSERT_TRUE(shrink_image(stored, settings));
                ASSERT_EQ(block_bytes(shrunk), block_bytes(stored));
            }
}

TEST(ShrinkSideways, DeclinesOtherOrientationsAndWhatCannotGoInLanes)
{
    const auto settings = shrink_options_of(50, false, false);
    for (t_orientation orientation :
         {t_orientation::upright, t_orientation::mirrored, t_orientation::upside_down, t_orientation::flipped})
        EXPECT_FALSE(t_shrink_sideways::make(100, 200, orientation, settings));
    // Upright 100 wide: the stored height.
    EXPECT_FALSE(t_shrink_sideways::make(200, 100, t_orientation::turned_left, shrink_options_of(100, false, false)));
    // Upright this is 2 × 66000 and width 1 would shrink it, but the stored rows are 66000 pixels
    // wide. The next case has 2580 stored pixels going to 10, again a divisor of 258.
    EXPECT_FALSE(t_shrink_sideways::make(66000, 2, t_orientation::turned_left, shrink_options_of(1, false, false)));
    EXPECT_FALSE(t_shrink_sideways::make(2580, 3, t_orientation::turned_right, shrink_options_of(10, true, false)));
}

}  // namespace kelvane
