// The on-load shrink method: a JPEG that shrinks first is decoded by the
// library at 1/2, 1/4 or 1/8, the smallest that keeps the target's size,
// and the exact average makes the size the full picture gives. The output
// must be djpeg -scale's picture shrunk exactly, of the exact method's size,
// close to the exact method's picture; where no scale fits it is the exact
// method's output to the byte.
#include "formats/bmp.h"
#include "formats/jpeg.h"
#include "imaging/orient.h"
#include "imaging/shrink.h"
#include "records/image.h"
#include "run/image_steps.h"
#include "tests/photos/photo_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_session.h"

#include <cmath>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

namespace kelvane {

namespace {

// What size means depends on rule: a side in pixels or a percentage. box_height matters for
// fit_box and is 0 in the other cases.
struct t_scaled_case {
    const char* name;
    // Points at one of the test's encoded files; the test also compares this address to learn
    // whether the input is the turned one.
    const t_bytes* file;
    t_size_rule rule;
    std::int32_t size;
    std::int32_t box_height;
    int denominator;  // the scale the library decodes at; 1 for the whole picture
};

t_bytes read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // Read in binary mode, so the comparison sees the exact bytes. A file that cannot be opened
    // gives an empty result.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Sets both runs of a case alike except for the method. BMP output adds no loss of its own, so
// differences in the pixels come from the shrinking.
void choose_shrink(TestSession& t, const t_scaled_case& c, t_shrink_method method)
{
    t.settings.output_format = t_output_format::bmp;
    t.settings.shrink_on = 1;
    t.settings.size_rule = c.rule;
    t.settings.shrink_size = c.size;
    t.settings.box_height = c.box_height;
    t.settings.exif_turn = 1;
    t.settings.shrink_method = method;
}

t_image load_bmp(const std::string& path)
{
    t_image image;
    auto file = platform::File::open_read(path);
    // Goes straight to the BMP reader without a session, so no shrink or turn setting can alter
    // the picture being checked.
    EXPECT_EQ(bmp_load(image, file, *file.size()), t_bmp_status::ok) << path;
    record_loaded_image(image);
    return image;
}

// The whole picture, turned upright and shrunk exactly by the settings.
t_image whole_picture_shrunk(const std::string& path, const t_settings& settings)
{
    t_image image;
    auto file = platform::File::open_read(path);
    EXPECT_EQ(jpeg_load(image, file), t_jpeg_status::ok);
    record_loaded_image(image);
    // Turning comes first because the size rules speak of the upright picture; shrinking first
    // would apply a width to the stored height of a turned file.
    EXPECT_TRUE(orient_image(image, image.extras.orientation));
    EXPECT_TRUE(shrink_image(image, shrink_options(settings)));
    return image;
}

// djpeg's picture at 1/denominator, turned upright, shrunk exactly to the
// target.
t_image djpeg_scaled_then_shrunk(TempDir& dir, const std::string& path, int denominator, t_orientation orientation,
                                 const t_shrink_size& target)
{
    const std::string scaled = dir.file("djpeg.bmp");
    EXPECT_TRUE(
        run_tool("djpeg -scale 1/" + std::to_string(denominator) + " -bmp -outfile '" + scaled + "' '" + path + "'"));
    t_image image = load_bmp(scaled);
    EXPECT_TRUE(orient_image(image, orientation));
    // When the scaled picture already has the target's size there is nothing left to shrink.
    if (image.width != target.width || image.height != target.height) {
        EXPECT_TRUE(shrink_image_to(image, target, false));
    }
    return image;
}

// Both pictures must have the same size, as a's bounds are used for both. An error of 8 in every
// sample gives a mean of 64 and about 30.1 dB; 40 dB matches a root mean square error of 2.55.
double psnr(const t_image& a, const t_image& b)
{
    double squares = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            const t_rgb p = pixel_rgb(a, x, y);
            const t_rgb q = pixel_rgb(b, x, y);
            for (int c = 0; c < 3; ++c)
                squares += double(p[c] - q[c]) * (p[c] - q[c]);
        }
    const double mean = squares / (3.0 * a.width * a.height);
    // Equal pictures would divide by zero, so they get 99, above the limits the tests set.
    return mean == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mean);
}

// Compares colours, not bytes, so two files that differ in bit depth or palette order can still be
// equal.
bool same_pixels(const t_image& a, const t_image& b)
{
    if (a.width != b.width || a.height != b.height)
        return false;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            if (pixel_rgb(a, x, y) != pixel_rgb(b, x, y))
                return false;
        }
    return true;
}

}  // namespace

TEST(ScaledLoad, DecodesAtTheSmallestScaleThatKeepsTheTargetThenShrinksExactly)
{
    // 403 x 301: 1/2 gives 202 x 151, 1/4 101 x 76, 1/8 51 x 38.
    const t_picture photo = photo_picture(403, 301);
    const t_bytes plain = encode_jpeg(photo, {});
    t_encode_options progressive;
    progressive.progressive = true;
    t_encode_options gray;
    // One component in both the input and the file, so the photo is made with a single channel to
    // match.
    gray.input_space = gray.file_space = JCS_GRAYSCALE;
    gray.sampling = {{1, 1}};
    const t_bytes gray_file = encode_jpeg(photo_picture(403, 301, 1), gray);
    t_encode_options turned;
    // Orientation 6 swaps the sides, so this file has to be measured as 301 × 403 when a rule is
    // applied.
    turned.markers = {{JPEG_APP0 + 1, exif_payload(make_exif({true, 6, 0, 0, false}))}};
    const t_bytes turned_left = encode_jpeg(photo, turned);
    // Both sides count. To 38 wide upright, 1/4 gives 76, exactly twice, but the height of about
    // 51 needs 102 and has 101, so 1/2 is used. The box of 90 × 40 gives about 54 × 40, and twice
    // 54 is more than the 101 of 1/4.
    const t_bytes progressive_file = encode_jpeg(photo, progressive);
    // 1/2 and 1/4 must keep twice the target on both sides, 1/8 four times.
    const t_scaled_case cases[] = {
        {"to 100 wide: 1/2", &plain, t_size_rule::width, 100, 0, 2},
        {"to 101 x 75: 1/2 just keeps it", &plain, t_size_rule::width, 101, 0, 2},
        {"to 102 wide: no scale fits", &plain, t_size_rule::width, 102, 0, 1},
        {"to 50 wide: 1/4", &plain, t_size_rule::width, 50, 0, 4},
        {"to 25 x 19: 1/4 just keeps it", &plain, t_size_rule::width, 25, 0, 4},
        {"to 12 x 9: 1/8 keeps four times", &plain, t_size_rule::width, 12, 0, 8},
        {"to 13 wide: 1/4", &plain, t_size_rule::width, 13, 0, 4},
        {"to 9 high: 1/8", &plain, t_size_rule::height, 9, 0, 8},
        {"to 10 high: 1/4, as 1/8 is 38 high", &plain, t_size_rule::height, 10, 0, 4},
        {"25 percent: 1/2", &plain, t_size_rule::percent, 25, 0, 2},
        {"12 percent: 1/4", &plain, t_size_rule::percent, 12, 0, 4},
        {"60 percent: no scale fits", &plain, t_size_rule::percent, 60, 0, 1},
        {"a box 90 x 40 the height bounds: 1/2", &plain, t_size_rule::fit_box, 90, 40, 2},
        {"progressive, by the long edge 60: 1/2", &progressive_file, t_size_rule::long_edge, 60, 0, 2},
        {"gray, by the short edge 35: 1/4", &gray_file, t_size_rule::short_edge, 35, 0, 4},
        // Upright 301 x 403; stored 1/4 is 101 x 76, upright 76 x 101.
        {"turned left, to 37 wide upright: 1/4", &turned_left, t_size_rule::width, 37, 0, 4},
        {"turned left, to 38 wide upright: 1/2", &turned_left, t_size_rule::width, 38, 0, 2},
        {"turned left, to 50 high upright: 1/4", &turned_left, t_size_rule::height, 50, 0, 4},
        {"turned left, to 51 high upright: 1/2", &turned_left, t_size_rule::height, 51, 0, 2},
    };
    for (const t_scaled_case& c : cases) {
        SCOPED_TRACE(c.name);
        // A directory for each case keeps the fixed file names below from meeting those of another
        // case.
        TempDir dir;
        const std::string input = dir.write("in.jpg", *c.file);
        TestSession exact;
        choose_shrink(exact, c, t_shrink_method::exact);
        const t_image expected_exact = whole_picture_shrunk(input, exact.settings);
        ASSERT_FALSE(convert_one(exact, input, dir.file("exact.bmp")).failed());
        const t_image exact_output = load_bmp(dir.file("exact.bmp"));
        // Checks the exact method against the same steps done by hand before its picture serves as
        // the reference for the other method.
        EXPECT_TRUE(same_pixels(exact_output, expected_exact));

        TestSession fast;
        choose_shrink(fast, c, t_shrink_method::on_load);
        ASSERT_FALSE(convert_one(fast, input, dir.file("fast.bmp")).failed());
        const t_image output = load_bmp(dir.file("fast.bmp"));
        EXPECT_EQ(output.width, expected_exact.width);
        EXPECT_EQ(output.height, expected_exact.height);
        // The comparisons below need equal sizes, and the failure is already recorded, so the loop
        // goes on with the next case.
        if (output.width != expected_exact.width || output.height != expected_exact.height)
            continue;
        // With no usable scale both methods decode the whole picture, so even the file bytes must
        // agree.
        if (c.denominator == 1) {
            EXPECT_EQ(read_file(dir.file("fast.bmp")), read_file(dir.file("exact.bmp")));
            continue;
        }
        // The test states the turn itself, since the BMP from djpeg has no EXIF to read it from.
        const t_orientation orientation = c.file == &turned_left ? t_orientation::turned_left : t_orientation::upright;
        const t_image expected =
            djpeg_scaled_then_shrunk(dir, input, c.denominator, orientation, {output.width, output.height});
        EXPECT_TRUE(same_pixels(output, expected));
        // A looser check than the one before: scaled decoding may differ from the exact average,
        // but by no more than about 8 levels root mean square.
        EXPECT_GE(psnr(output, expected_exact), 30.0);
    }
}

// Photo-like pictures at web sizes: within 40 dB of the exact method.
TEST(ScaledLoad, StaysCloseToTheExactMethodAtWebSizes)
{
    TempDir dir;
    const std::string input = dir.write("in.jpg", encode_jpeg(photo_picture(2400, 1800), {}));
    // By the rule of twice the target, 500 wide fits 1/2 (1200 wide) and 300 fits 1/4 (600 wide),
    // while 640 and above would need at least 1280 and so use the whole picture.
    for (const std::int32_t width : {1024, 800, 640, 500, 300}) {
        SCOPED_TRACE(width);
        // choose_shrink reads just the rule, the size and the box height, so the name, file and
        // denominator can stay blank.
        const t_scaled_case c{"", nullptr, t_size_rule::width, width, 0, 0};
        TestSession exact;
        choose_shrink(exact, c, t_shrink_method::exact);
        ASSERT_FALSE(convert_one(exact, input, dir.file("exact.bmp")).failed());
        TestSession fast;
        choose_shrink(fast, c, t_shrink_method::on_load);
        ASSERT_FALSE(convert_one(fast, input, dir.file("fast.bmp")).failed());
        const t_image output = load_bmp(dir.file("fast.bmp"));
        const t_image expected = load_bmp(dir.file("exact.bmp"));
        // ASSERT stops the test here, because psnr walks both pictures by the first one's size.
        ASSERT_EQ(output.width, expected.width);
        ASSERT_EQ(output.height, expected.height);
        EXPECT_GE(psnr(output, expected), 40.0);
    }
}

}  // namespace kelvane
