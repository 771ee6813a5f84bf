// A conversion that shrinks first decodes gray and colour JPEGs straight
// into the shrink, converting each row to sRGB on the way. The picture must
// be the one the whole-picture path makes: loaded at full size, corrected
// (sRGB, upright), then shrunk. Four-ink files and files that do not shrink
// both ways take the whole-picture path.
#include "formats/bmp.h"
#include "formats/jpeg.h"
#include "imaging/colour_profile.h"
#include "imaging/orient.h"
#include "imaging/sharpen.h"
#include "imaging/shrink.h"
#include "records/settings.h"
#include "run/image_steps.h"
#include "records/image_budget.h"
#include "records/image.h"
#include "tests/imaging/test_image.h"
#include "tests/photos/photo_fixture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

namespace kelvane {

namespace {

// Each case pairs JPEG bytes with the settings to convert them by, and settings_of and options_of
// turn it into the arguments both paths receive. whole_picture_path builds the reference picture
// step by step. The tests hold jpeg_load_shrinking against it: pixels and metadata over a table of
// cases, status codes on damaged files, then the memory charged to a budget and the result of a
// full run. The flag handed back by jpeg_load_shrinking decides what is left to do: when it is
// false, the caller still has to convert, turn and shrink.
struct t_shrink_case {
    const char* name;
    t_bytes file;
    std::int32_t size = 100;
    bool by_height = false;
    bool quick = false;
    bool to_srgb = true;
    bool exif_turn = true;
    bool streams = true;  // decoded straight into the shrink
    t_size_rule rule = t_size_rule::width;  // when not by_height
    std::int32_t box_height = 0;
};

// The braces fill the leading fields and leave by_height false, so settings_of takes the rule set
// here instead of putting height in its place.
t_shrink_case by_rule(const char* name, t_bytes file, t_size_rule rule, std::int32_t size, std::int32_t box_height)
{
    t_shrink_case c{name, std::move(file), size};
    c.rule = rule;
    c.box_height = box_height;
    return c;
}

t_settings settings_of(const t_shrink_case& c)
{
    t_settings settings;
    settings.shrink_on = 1;
    settings.shrink_size = c.size;
    settings.size_rule = c.by_height ? t_size_rule::height : c.rule;
    settings.box_height = c.box_height;
    settings.shrink_method = c.quick ? t_shrink_method::quick : t_shrink_method::exact;
    settings.to_srgb = c.to_srgb ? 1 : 0;
    settings.exif_turn = c.exif_turn ? 1 : 0;
    return settings;
}

t_load_options options_of(const t_settings& settings)
{
    t_load_options options;
    options.use_profiles = settings.to_srgb != 0;
    return options;
}

// Loaded whole, corrected, then shrunk.
t_jpeg_status whole_picture_path(const std::string& path, const t_settings& settings, t_image& image)
{
    auto file = platform::File::open_read(path);
    const t_jpeg_status status = jpeg_load(image, file, options_of(settings));
    if (status != t_jpeg_status::ok)
        return status;
    record_loaded_image(image);
    // Colours are converted at full size, before the shrink mixes neighbouring pixels. The
    // conversion is not linear, so the other order can give other values.
    if (converts_to_srgb(settings.to_srgb != 0, image.extras.icc))
        convert_to_srgb(image, image.extras.icc);
    // The ASSERT macros of gtest need a void function and this one returns a status, so failures
    // are reported with EXPECT and the steps go on. With exif_turn off, orient_image is not
    // called.
    EXPECT_TRUE(!settings.exif_turn || orient_image(image, image.extras.orientation));
    // The shrink follows the turn because the size applies to the upright picture: at width 100, a
    // 403 x 301 picture stored on its side becomes 100 x 134, not 100 x 75.
    EXPECT_TRUE(shrink_image(image, shrink_options(settings)));
    return status;
}

t_bytes jpeg_with_markers(const t_picture& picture, std::vector<t_marker> markers)
{
    t_encode_options options;
    options.markers = std::move(markers);
    return encode_jpeg(picture, options);
}

std::vector<t_shrink_case> shrink_cases()
{
    const t_picture photo = photo_picture(403, 301);
    const t_bytes plain = encode_jpeg(photo, {});
    t_encode_options progressive;
    progressive.progressive = true;
    progressive.sampling = {{1, 1}, {1, 1}, {1, 1}};
    t_encode_options gray;
    gray.input_space = gray.file_space = JCS_GRAYSCALE;
    gray.sampling = {{1, 1}};
    const t_bytes p3 = jpeg_with_markers(photo, icc_markers(make_rgb_profile(t_test_space::display_p3), 60000));
    // Puts the orientation into an EXIF block, which a JPEG carries in its APP1 marker. Values 5
    // to 8 swap width and height when the picture is turned upright, so 403 x 301 becomes 301 x
    // 403 before the size rule applies.
    auto oriented = [&](int orientation) {
        return jpeg_with_markers(photo, {{JPEG_APP0 + 1, exif_payload(make_exif({true, orientation, 0, 0, false}))}});
    };
    const t_bytes turned = oriented(6);
    // Keeps the first three fifths of the bytes, so the file ends inside its picture data. The
    // load is still expected to report ok.
    const t_bytes cut(plain.begin(), plain.begin() + static_cast<std::ptrdiff_t>(plain.size() * 3 / 5));

    std::vector<t_shrink_case> cases;
    cases.push_back({"plain 4:2:0, exact", plain});
    // The values after the file are positional: size, by_height, quick, to_srgb, exif_turn. Here
    // the height becomes 77 and the width about 103 (403 * 77 / 301).
    cases.push_back({"quick, by height", plain, 77, true, true});
    cases.push_back({"progressive 4:4:4, an odd ratio", encode_jpeg(photo, progressive), 211});
    cases.push_back({"Display P3 through the matrix", p3});
    cases.push_back({"Display P3 left as it is", p3, 100, false, false, false});
    cases.push_back(
        {"a table profile through LittleCMS", jpeg_with_markers(photo, icc_markers(make_table_rgb_profile(), 60000))});
    cases.push_back(
        {"an sRGB profile", jpeg_with_markers(photo, icc_markers(make_rgb_profile(t_test_space::srgb), 60000))});
    cases.push_back({"cut short: the missing rows gray", cut});
    // With the turn off, the stored layout is kept, so width 100 gives 100 x 75 where the next
    // case gives 100 x 134.
    t_shrink_case stays_turned{"turned left, not turned upright", turned};
    stays_turned.exif_turn = false;
    cases.push_back(stays_turned);
    cases.push_back({"turned left, turned upright", turned});
    cases.push_back({"turned left, turned upright, quick", turned, 90, false, true});
    cases.push_back({"turned right, turned upright, by height", oriented(8), 90, true});
    cases.push_back({"turned right, turned upright, quick, Display P3",
                     jpeg_with_markers(photo, {{JPEG_APP0 + 1, exif_payload(make_exif({true, 8, 0, 0, false}))},
                                               icc_markers(make_rgb_profile(t_test_space::display_p3), 60000)[0]}),
                     90, false, true});
    const std::pair<int, const char*> other_orientations[] = {
        {2, "mirrored"}, {3, "upside down"}, {4, "flipped"}, {5, "transposed"}, {7, "transversed"},
    };
    // The orientation number also picks the settings: 2 and 4 shrink by height, the others by
    // width, and 4, 5 and 7 use the quick method.
    for (const auto& [orientation, name] : other_orientations)
        cases.push_back({name, oriented(orientation), 90, orientation % 2 == 0, orientation > 3});
    // The other size rules, on the upright picture (301 × 403 when turned).
    cases.push_back(by_rule("the short edge", plain, t_size_rule::short_edge, 150, 0));
    cases.push_back(by_rule("a percentage", plain, t_size_rule::percent, 30, 0));
    cases.push_back(by_rule("turned left, by the long edge", turned, t_size_rule::long_edge, 120, 0));
    // The smaller ratio decides: 200 / 301 is 0.66 and 100 / 403 is 0.25, so the height fills the
    // box and the width comes to about 75.
    cases.push_back(by_rule("turned right, in a box the height bounds", oriented(8), t_size_rule::fit_box, 200, 100));
    cases.push_back(by_rule("upside down, in a box the width bounds", oriented(3), t_size_rule::fit_box, 100, 200));
    const t_picture gray_photo = photo_picture(403, 301, 1);
    cases.push_back({"gray", encode_jpeg(gray_photo, gray)});
    t_encode_options gray_adobe = gray;
    // This assignment replaces the marker list, so the EXIF marker has to be appended after it.
    gray_adobe.markers = icc_markers(make_rgb_profile(t_test_space::adobe_rgb), 60000);
    gray_adobe.markers.push_back({JPEG_APP0 + 1, exif_payload(make_exif({true, 6, 0, 0, false}))});
    cases.push_back(
        {"gray with an Adobe RGB profile, turned left, quick", encode_jpeg(gray_photo, gray_adobe), 90, false, true});
    t_encode_options inks;
    inks.input_space = inks.file_space = JCS_CMYK;
    inks.sampling = {{1, 1}, {1, 1}, {1, 1}, {1, 1}};
    t_shrink_case four_inks{"CMYK", encode_jpeg(photo_picture(403, 301, 4), inks)};
    four_inks.streams = false;
    cases.push_back(four_inks);
    // A single row cannot get any lower, so only the width changes, from 403 to 100.
    t_shrink_case one_side{"only the width shrinks", encode_jpeg(photo_picture(403, 1), {}), 100};
    one_side.streams = false;
    cases.push_back(one_side);
    return cases;
}

}  // namespace

TEST(ShrinkOnLoad, MakesThePictureTheWholePicturePathMakes)
{
    for (const auto& c : shrink_cases()) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.write("in.jpg", c.file);
        const t_settings settings = settings_of(c);
        t_image expected;
        const t_jpeg_status expected_status = whole_picture_path(path, settings, expected);
        ASSERT_EQ(expected_status, t_jpeg_status::ok);

        t_image image;
        auto file = platform::File::open_read(path);
        bool shrunk = false;
        ASSERT_EQ(jpeg_load_shrinking(image, file, options_of(settings), shrink_on_load(settings), shrunk),
                  expected_status);
        // Without this check, a loader that fell back to the full-size load for a streaming case
        // would still pass the pixel comparison below.
        EXPECT_EQ(shrunk, c.streams);
        record_loaded_image(image);
        // The loader left a full-size picture, so the remaining steps run in the order
        // whole_picture_path uses. A picture that was already shrunk must skip them, or it would
        // be converted, turned and shrunk twice.
        if (!shrunk) {
            if (converts_to_srgb(settings.to_srgb != 0, image.extras.icc))
                convert_to_srgb(image, image.extras.icc);
            ASSERT_TRUE(!settings.exif_turn || orient_image(image, image.extras.orientation));
            ASSERT_TRUE(shrink_image(image, shrink_options(settings)));
        }
        EXPECT_EQ(block_bytes(image), block_bytes(expected));
        EXPECT_EQ(image.extras.exif, expected.extras.exif);
        EXPECT_EQ(image.extras.icc, expected.extras.icc);
    }
}

TEST(ShrinkOnLoad, DamagedFilesFailAsTheyDoWhole)
{
    const t_bytes plain = encode_jpeg(photo_picture(403, 301), {});
    t_bytes damaged = plain;
    // A marker inside the entropy-coded data that the decoder cannot take.
    damaged[damaged.size() / 2] = 0xFF;
    damaged[damaged.size() / 2 + 1] = 0xC4;
    for (const t_bytes& bytes : {damaged, t_bytes(plain.begin(), plain.begin() + 200)}) {
        TempDir dir;
        const std::string path = dir.write("in.jpg", bytes);
        // Only the settings matter here, and the case's defaults supply them: width 100, the exact
        // method, conversion to sRGB and the upright turn.
        const t_settings settings = settings_of({"", {}});
        t_image whole;
        auto whole_file = platform::File::open_read(path);
        const t_jpeg_status whole_status = jpeg_load(whole, whole_file, options_of(settings));
        t_image image;
        auto file = platform::File::open_read(path);
        bool shrunk = false;
        EXPECT_EQ(jpeg_load_shrinking(image, file, options_of(settings), shrink_on_load(settings), shrunk),
                  whole_status);
        // A failed load must leave no block in the image. The expected status comes from jpeg_load
        // and not from a fixed value, so this applies only where that load fails.
        if (whole_status != t_jpeg_status::ok) {
            EXPECT_EQ(image.header, nullptr);
        }
    }
}

// A file of several scans holds all its coefficients while it decodes, so
// it charges a run's budget as its full-size block would; a file of one
// scan holds a few rows, and charges for its shrunk picture. One stored on
// its side (upright 301 x 403, shrunk to 100 x 134) holds its shrunk
// columns, a stored row each, until the end: they are charged, and less
// than the full-size block.
TEST(ShrinkOnLoad, ChargesTheBudgetForWhatTheDecoderHolds)
{
    const t_picture photo = photo_picture(403, 301);
    t_encode_options progressive;
    progressive.progressive = true;
    const std::uint64_t whole = *image_block_size(bitmap_header_size, 403, 301, 24);
    // Each of the 301 stored rows becomes one column of the upright picture, shrunk from 403 to
    // 134 pixels. At 24 bits that is 402 bytes, or 404 when padded to four bytes as BMP rows are,
    // so about 122 kB in all against some 365 kB for the full-size picture.
    const std::uint64_t shrunk_columns = 301 * row_stride(134, 24);
    struct t_charge_case {
        const char* name;
        t_bytes file;
        std::uint64_t least;  // the charged block lies in [least, most]
        std::uint64_t most;
    };
    // Equal bounds demand an exact charge. Only the file on its side is given a range.
    const t_charge_case cases[] = {
        {"one scan", encode_jpeg(photo, {}), *image_block_size(bitmap_header_size, 100, 75, 24),
         *image_block_size(bitmap_header_size, 100, 75, 24)},
        {"several scans", encode_jpeg(photo, progressive), whole, whole},
        {"on its side", jpeg_with_markers(photo, {{JPEG_APP0 + 1, exif_payload(make_exif({true, 6, 0, 0, false}))}}),
         shrunk_columns, whole},
    };
    for (const t_charge_case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.write("in.jpg", c.file);
        const t_settings settings = settings_of({"", {}});
        t_image_budget budget(std::uint64_t{1} << 30);
        // The loader is not handed the claim, yet its charge is read from it below, so the claim
        // has to exist before the load starts. Declared after the budget it is built on, it is
        // also destroyed before it.
        t_budget_claim claim(budget);
        t_image image;
        auto file = platform::File::open_read(path);
        bool shrunk = false;
        ASSERT_EQ(jpeg_load_shrinking(image, file, options_of(settings), shrink_on_load(settings), shrunk),
                  t_jpeg_status::ok);
        EXPECT_TRUE(shrunk);
        EXPECT_GE(claim.charged(), image_blocks_per_file * c.least);
        EXPECT_LE(claim.charged(), image_blocks_per_file * c.most);
    }
}

// Through a run: a shrunk, sharpened BMP is the whole picture path's.
TEST(ShrinkOnLoad, ARunWritesTheWholePicturePathsPixels)
{
    TempDir dir;
    const t_bytes file =
        jpeg_with_markers(photo_picture(403, 301), icc_markers(make_rgb_profile(t_test_space::display_p3), 60000));
    const std::string input = dir.write("in.jpg", file);
    TestSession t;
    // BMP stores the pixels without loss, so the output can be compared byte for byte.
    t.settings.output_format = t_output_format::bmp;
    t.settings.shrink_on = 1;
    t.settings.shrink_size = 120;
    t.settings.sharpen_on = 1;
    t.settings.to_srgb = 1;
    ASSERT_FALSE(convert_one(t, input, dir.file("out.bmp")).failed());

    t_image expected;
    ASSERT_EQ(whole_picture_path(input, t.settings, expected), t_jpeg_status::ok);
    ASSERT_TRUE(sharpen_image(expected));
    TestSession written;
    ASSERT_FALSE(load_one(written, dir.file("out.bmp")).failed());
    ASSERT_EQ(written.image.width, expected.width);
    ASSERT_EQ(written.image.height, expected.height);
    // std::equal takes no end for its second range, so the sizes have to be asserted equal before
    // this point. Stride times height covers whole rows, any padding included.
    const std::uint64_t bytes = stride_of(expected) * static_cast<std::uint64_t>(expected.height);
    EXPECT_TRUE(std::equal(expected.pixels, expected.pixels + bytes, written.image.pixels));
}

}  // namespace kelvane
