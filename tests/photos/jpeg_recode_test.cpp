// JPEG to JPEG row by row must write, byte for byte, what loading the whole
// picture, correcting it to sRGB and saving it write; the files it cannot
// take (four inks, turned by their EXIF, progressive output, a comment too
// long) are left to that path with nothing written. A run takes the rows
// path for JPEG output with no shrink, rotation or sharpening.
#include "formats/jpeg.h"
#include "imaging/colour_profile.h"
#include "imaging/orient.h"
#include "records/image.h"
#include "run/image_steps.h"
#include "tests/photos/photo_fixture.h"
#include "tests/support/temp_dir.h"

#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

namespace kelvane {

namespace {

t_bytes bytes_of(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

t_settings recode_settings()
{
    TestSession t;  // the first start's defaults
    t_settings settings = t.settings;
    settings.output_format = t_output_format::jpeg;
    return settings;
}

// Loaded whole, corrected, saved.
t_bytes whole_path(TempDir& dir, const std::string& input, const t_settings& settings, const std::string& comment)
{
    t_image image;
    auto file = platform::File::open_read(input);
    t_load_options options;
    options.use_profiles = settings.to_srgb != 0;
    EXPECT_EQ(jpeg_load(image, file, options), t_jpeg_status::ok);
    record_loaded_image(image);
    if (converts_to_srgb(settings.to_srgb != 0, image.extras.icc))
        convert_to_srgb(image, image.extras.icc);
    EXPECT_TRUE(!settings.exif_turn || orient_image(image, image.extras.orientation));
    t_bytes bytes;
    EXPECT_TRUE(save_jpeg_bytes(dir, settings, image, comment, bytes));
    return bytes;
}

t_bytes row_by_row(TempDir& dir, const std::string& input, const t_settings& settings, const std::string& comment,
                   t_jpeg_recode& result)
{
    auto file = platform::File::open_read(input);
    const std::string path = dir.file("rows.jpg");
    auto out = platform::File::create(path);
    EXPECT_EQ(jpeg_recode(jpeg_recode_options(settings), jpeg_options(settings), comment, file, {}, out, result),
              t_jpeg_status::ok);
    EXPECT_TRUE(out.close());
    return bytes_of(path);
}

}  // namespace

TEST(JpegRecode, WritesTheWholePicturePathsBytes)
{
    const t_picture photo = photo_picture(403, 301);
    const t_bytes plain = encode_jpeg(photo, {});
    t_encode_options full_chroma;
    full_chroma.sampling = {{1, 1}, {1, 1}, {1, 1}};
    t_encode_options progressive;
    progressive.progressive = true;
    t_encode_options gray;
    gray.input_space = gray.file_space = JCS_GRAYSCALE;
    gray.sampling = {{1, 1}};
    t_encode_options tagged;
    tagged.markers = {{JPEG_APP0 + 1, exif_payload(make_exif({true, 1, 403, 301, true}))}};
    for (const t_marker& marker : icc_markers(make_rgb_profile(t_test_space::display_p3), 60000))
        tagged.markers.push_back(marker);
    const t_bytes p3 = encode_jpeg(photo, tagged);
    const t_bytes cut(plain.begin(), plain.begin() + static_cast<std::ptrdiff_t>(plain.size() * 3 / 5));
    struct t_case {
        const char* name;
        t_bytes file;
        void (*change)(t_settings&);
        std::string comment;
        bool end_missing;
    };
    const t_case cases[] = {
        {"4:2:0 at the defaults", plain, [](t_settings&) {}, "", false},
        {"4:4:4 written 1:1 at quality 100", encode_jpeg(photo, full_chroma),
         [](t_settings& s) {
             s.jpeg_sampling = 1;
             s.jpeg_quality = 100;
         },
         "", false},
        {"quality 1", plain, [](t_settings& s) { s.jpeg_quality = 1; }, "", false},
        {"progressive input", encode_jpeg(photo, progressive), [](t_settings&) {}, "", false},
        {"gray input", encode_jpeg(photo_picture(403, 301, 1), gray), [](t_settings&) {}, "", false},
        {"gray output", plain, [](t_settings& s) { s.jpeg_gray = 1; }, "", false},
        {"Display P3 to sRGB, EXIF kept", p3, [](t_settings& s) { s.keep_exif = 1; }, "", false},
        {"Display P3 kept as it is", p3, [](t_settings& s) { s.to_srgb = 0; }, "", false},
        {"with a comment", plain, [](t_settings& s) { s.comment_on = 1; }, "a comment", false},
        {"one pixel", encode_jpeg(photo_picture(1, 1), {}), [](t_settings&) {}, "", false},
        {"17 x 9", encode_jpeg(photo_picture(17, 9), {}), [](t_settings&) {}, "", false},
        {"cut short", cut, [](t_settings&) {}, "", true},
    };
    for (const t_case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string input = dir.write("in.jpg", c.file);
        t_settings settings = recode_settings();
        c.change(settings);
        t_jpeg_recode result;
        const t_bytes rows = row_by_row(dir, input, settings, c.comment, result);
        EXPECT_TRUE(result.streamed);
        EXPECT_EQ(result.end_missing, c.end_missing);
        EXPECT_TRUE(rows == whole_path(dir, input, settings, c.comment));
    }
}

// Damage found half way, once the coded file has outgrown its first block,
// fails as the whole-picture path fails, with nothing written.
TEST(JpegRecode, DamageHalfWayFailsAsTheWholePicturePathFails)
{
    TempDir dir;
    t_bytes damaged = encode_jpeg(photo_picture(1600, 1200), {});
    // A marker inside the entropy-coded data that the decoder cannot take.
    damaged[damaged.size() * 3 / 4] = 0xFF;
    damaged[damaged.size() * 3 / 4 + 1] = 0xC4;
    const std::string input = dir.write("in.jpg", damaged);
    t_image image;
    auto whole = platform::File::open_read(input);
    const t_jpeg_status expected = jpeg_load(image, whole);
    ASSERT_NE(expected, t_jpeg_status::ok);
    auto file = platform::File::open_read(input);
    const std::string path = dir.file("rows.jpg");
    auto out = platform::File::create(path);
    t_jpeg_recode result;
    const t_settings settings = recode_settings();
    EXPECT_EQ(jpeg_recode(jpeg_recode_options(settings), jpeg_options(settings), "", file, {}, out, result), expected);
    EXPECT_TRUE(result.streamed);
    EXPECT_TRUE(out.close());
    EXPECT_TRUE(bytes_of(path).empty());
}

TEST(JpegRecode, LeavesTheFilesItCannotTakeToTheWholePicturePath)
{
    const t_picture photo = photo_picture(64, 48);
    t_encode_options inks;
    inks.input_space = inks.file_space = JCS_CMYK;
    inks.sampling = {{1, 1}, {1, 1}, {1, 1}, {1, 1}};
    t_encode_options turned;
    turned.markers = {{JPEG_APP0 + 1, exif_payload(make_exif({true, 6, 0, 0, false}))}};
    struct t_case {
        const char* name;
        t_bytes file;
        void (*change)(t_settings&);
        std::string comment;
    };
    const t_case cases[] = {
        {"four inks", encode_jpeg(photo_picture(64, 48, 4), inks), [](t_settings&) {}, ""},
        {"turned by its EXIF", encode_jpeg(photo, turned), [](t_settings&) {}, ""},
        {"progressive output", encode_jpeg(photo, {}), [](t_settings& s) { s.jpeg_progressive = 1; }, ""},
        {"a comment too long", encode_jpeg(photo, {}), [](t_settings& s) { s.comment_on = 1; },
         std::string(65534, 'x')},
    };
    for (const t_case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string input = dir.write("in.jpg", c.file);
        t_settings settings = recode_settings();
        c.change(settings);
        t_jpeg_recode result;
        EXPECT_TRUE(row_by_row(dir, input, settings, c.comment, result).empty());
        EXPECT_FALSE(result.streamed);
    }
    // With the turn off, the turned file goes row by row as it is stored.
    TempDir dir;
    const std::string input = dir.write("in.jpg", encode_jpeg(photo, turned));
    t_settings settings = recode_settings();
    settings.exif_turn = 0;
    t_jpeg_recode result;
    EXPECT_TRUE(row_by_row(dir, input, settings, "", result) == whole_path(dir, input, settings, ""));
    EXPECT_TRUE(result.streamed);
}

}  // namespace kelvane
