// Every EXIF Orientation value turns the picture upright in every output:
// re-encoded BMP, PNG and JPEG, the lossless rotation with and without a
// turn of its own, and the loaded image the preview shows. The picture is
// 64 × 32 upright, in four flat quadrants of different colours, and stored
// in each file the way its orientation says.
#include "formats/bmp.h"
#include "formats/png.h"
#include "records/settings.h"
#include "run/run.h"
#include "tests/formats/png_test_files.h"
#include "tests/photos/photo_fixture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

namespace kelvane {

namespace {

// The unequal sides let the size checks tell a quarter turn from none. Both are multiples of 16,
// so the JPEGs have no partly filled 8 or 16 pixel block at an edge.
constexpr int upright_width = 64;
constexpr int upright_height = 32;

// In the order top left, top right, bottom left, bottom right. Any two of them differ by at least
// 190 in some channel, so a swapped corner cannot pass under the tolerance of 12.
const t_rgb quadrant_colours[4] = {{220, 30, 30}, {30, 200, 30}, {30, 30, 220}, {230, 220, 40}};

// The lower half adds 2 to the index and the right half adds 1: in 64 × 32 the point (40, 10)
// gives 0 + 1, the top right colour.
t_rgb upright_colour(int ux, int uy, int width, int height)
{
    return quadrant_colours[(uy >= height / 2 ? 2 : 0) + (ux >= width / 2 ? 1 : 0)];
}

// Where a stored pixel is seen in the upright picture (stored size w × h).
std::pair<int, int> seen_at(int orientation, int x, int y, int w, int h)
{
    // For 5 to 8 the result lies in a picture of h × w. With orientation 6, stored as 32 × 64, the
    // pixel (0, 0) is seen at (63, 0), the top right corner; with 8 it is seen at (0, 31), the
    // bottom left.
    switch (orientation) {
    case 2: return {w - 1 - x, y};
    case 3: return {w - 1 - x, h - 1 - y};
    case 4: return {x, h - 1 - y};
    case 5: return {y, x};
    case 6: return {h - 1 - y, x};
    case 7: return {h - 1 - y, w - 1 - x};
    case 8: return {y, w - 1 - x};
    default: return {x, y};
    }
}

// The upright picture as a file with this orientation stores it.
t_picture stored_picture(int orientation)
{
    // Values 5 to 8 swap the axes, so those files store 32 × 64.
    const bool transposed = orientation >= 5;
    t_picture picture;
    picture.width = transposed ? upright_height : upright_width;
    picture.height = transposed ? upright_width : upright_height;
    picture.samples.resize(static_cast<std::size_t>(picture.width) * picture.height * 3);
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            // The mapping is one to one, so walking the stored pixels fills every sample and no
            // inverse mapping is needed.
            auto [ux, uy] = seen_at(orientation, x, y, picture.width, picture.height);
            const t_rgb colour = upright_colour(ux, uy, upright_width, upright_height);
            for (int c = 0; c < 3; ++c)
                picture.at(x, y, c) = static_cast<std::uint8_t>(colour[c]);
        }
    return picture;
}

t_bytes oriented_jpeg(int orientation)
{
    // ExifTurnOffGivesTheStoredPicture repeats this quality and write_jfif by hand and compares
    // bytes, so a change here must be made there too.
    t_encode_options options;
    options.quality = 95;
    options.write_jfif = false;
    options.markers = {{JPEG_APP0 + 1, exif_payload(make_exif({true, orientation, 0, 0, false}))}};
    return encode_jpeg(stored_picture(orientation), options);
}

// Four points well inside the quadrants: top left, top right, bottom left,
// bottom right.
struct t_corners {
    t_rgb at[4];
};

template <typename Pixel>
t_corners corners(int width, int height, Pixel pixel)
{
    // Five pixels in from the edges: for 64 × 32 that is x 4 and 59, y 4 and 27, well away from
    // the borders at 32 and 16 where JPEG compression can mix the colours.
    const int xs[2] = {4, width - 5};
    const int ys[2] = {4, height - 5};
    t_corners result;
    // i % 2 picks the column and i / 2 the row: i = 2 reads xs[0], ys[1], the bottom left, in step
    // with quadrant_colours.
    for (int i = 0; i < 4; ++i)
        result.at[i] = pixel(xs[i % 2], ys[i / 2]);
    return result;
}

t_corners image_corners(const t_image& image)
{
    return corners(image.width, image.height, [&](int x, int y) { return pixel_rgb(image, x, y); });
}

t_corners jpeg_corners(const t_decoded_jpeg& jpeg)
{
    return corners(jpeg.width, jpeg.height, [&](int x, int y) {
        // Rows are packed without padding, three samples a pixel: (59, 4) at width 64 starts at (4
        // × 64 + 59) × 3 = 945.
        const std::uint8_t* p = &jpeg.samples[(static_cast<std::size_t>(y) * jpeg.width + x) * 3];
        return t_rgb{p[0], p[1], p[2]};
    });
}

// The upright picture, or the upright picture turned left 90 degrees.
t_corners expected_corners(bool turned_left)
{
    const int width = turned_left ? upright_height : upright_width;
    const int height = turned_left ? upright_width : upright_height;
    return corners(width, height, [&](int x, int y) {
        // A left turn brings the right edge to the top. Output (4, 4) comes from upright (59, 4),
        // so the corners read green, yellow, red, blue instead of red, green, blue, yellow.
        return turned_left ? upright_colour(upright_width - 1 - y, x, upright_width, upright_height)
                           : upright_colour(x, y, upright_width, upright_height);
    });
}

// The tolerance is per channel: 12 where a JPEG's loss is in the way, 0 for pixels that came from
// a PNG.
void expect_corners(const t_corners& got, const t_corners& want, int tolerance)
{
    for (int i = 0; i < 4; ++i)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(got.at[i][c], want.at[i][c], tolerance) << "corner " << i << " channel " << c;
}

enum class t_output { bmp, png, jpeg, lossless, lossless_turned, preview };

struct t_case {
    t_output output;
    const char* name;
};

const t_case outputs[] = {
    {t_output::bmp, "BMP"},
    {t_output::png, "PNG"},
    {t_output::jpeg, "JPEG"},
    {t_output::lossless, "lossless rotation"},
    {t_output::lossless_turned, "lossless rotation with a left turn"},
    {t_output::preview, "preview"},
};

t_output_format output_code(t_output output)
{
    switch (output) {
    case t_output::bmp: return t_output_format::bmp;
    case t_output::png: return t_output_format::png;
    case t_output::jpeg: return t_output_format::jpeg;
    // Both lossless cases land here, and so does the preview, which writes no file.
    default: return t_output_format::jpeg_transform;
    }
}

// The output's size and corners, read back.
struct t_result {
    int width = 0, height = 0;
    t_corners corners;
};

// Uses EXPECT rather than ASSERT because gtest's ASSERT macros return without a value and so need
// a void function. After a failure the function goes on and returns what it could read.
t_result convert_and_read(TestSession& t, TempDir& dir, const std::string& input, t_output output)
{
    t_result result;
    t.settings.output_format = output_code(output);
    // rotation is set for all outputs; rotate_on decides whether it counts, and the caller expects
    // a turn for lossless_turned alone.
    t.settings.rotate_on = output == t_output::lossless_turned;
    t.settings.rotation = t_rotation::left90;
    if (output == t_output::preview) {
        EXPECT_FALSE(load_one(t, input).failed());
        // The corners are copied out before release_image, as image_corners reads the pixels of
        // t.image.
        result = {t.image.width, t.image.height, image_corners(t.image)};
        release_image(t.image);
        return result;
    }
    // One name serves all outputs, as convert_one removes the earlier file first. It has no
    // extension, so reading back cannot depend on one.
    const std::string path = dir.file("out");
    EXPECT_FALSE(convert_one(t, input, path).failed());
    if (output == t_output::bmp || output == t_output::png) {
        // A second session reads the file back, so the settings of the conversion under test have
        // no part in it.
        TestSession back;
        EXPECT_FALSE(load_one(back, path).failed());
        result = {back.image.width, back.image.height, image_corners(back.image)};
    } else {
        // JPEG outputs are read with the fixture's decode_jpeg, not with load_one.
        const t_decoded_jpeg jpeg = decode_jpeg(read_file_bytes(path));
        EXPECT_TRUE(jpeg.ok);
        result = {jpeg.width, jpeg.height, jpeg_corners(jpeg)};
    }
    return result;
}

TEST(Orientation, EveryValueComesOutUprightInEveryOutput)
{
    TempDir dir;
    for (int orientation = 1; orientation <= 8; ++orientation) {
        const std::string input = dir.write("in" + std::to_string(orientation) + ".jpg", oriented_jpeg(orientation));
        for (const t_case& c : outputs) {
            SCOPED_TRACE(std::string(c.name) + ", orientation " + std::to_string(orientation));
            // A new session for each output keeps one case's settings and image out of the next.
            TestSession t;
            const t_result result = convert_and_read(t, dir, input, c.output);
            const bool turned = c.output == t_output::lossless_turned;
            // The left turn is applied to the upright picture, so its result is 32 × 64 whichever
            // way the input was stored.
            EXPECT_EQ(result.width, turned ? upright_height : upright_width);
            EXPECT_EQ(result.height, turned ? upright_width : upright_height);
            // Lossless outputs and the decoded input are as exact as the JPEG.
            expect_corners(result.corners, expected_corners(turned), 12);
        }
    }
}

// PNG's eXIf chunk says the same; a damaged one (bad CRC) is ignored.
TEST(Orientation, PngExifChunkTurnsThePicture)
{
    TempDir dir;
    // Orientation 8 is stored as 32 × 64, so the width alone shows whether the chunk was obeyed.
    const t_picture stored = stored_picture(8);
    bytes rows;
    for (int y = 0; y < stored.height; ++y) {
        // Each PNG row starts with its filter type, 0 for none. A row is then 1 + 32 × 3 = 97
        // bytes.
        rows.push_back(0);
        rows.insert(rows.end(), stored.samples.begin() + static_cast<std::ptrdiff_t>(y) * stored.width * 3,
                    stored.samples.begin() + static_cast<std::ptrdiff_t>(y + 1) * stored.width * 3);
    }
    for (bool damaged : {false, true}) {
        SCOPED_TRACE(damaged ? "damaged eXIf" : "eXIf");
        // The chunk holds the bare TIFF structure, without the "Exif" prefix that exif_payload
        // adds for JPEG. This one is big-endian.
        bytes exif = png_chunk_bytes("eXIf", make_exif({false, 8, 0, 0, false}));
        // A chunk ends with its CRC, so flipping a bit of the last byte spoils the CRC and leaves
        // the EXIF data intact.
        if (damaged)
            exif.back() ^= 1;
        png_file png;
        png.ihdr(static_cast<std::uint32_t>(stored.width), static_cast<std::uint32_t>(stored.height), 8, 2)
            .raw(exif)
            .idat(rows)
            .iend();
        const std::string input = dir.write("in.png", png.data);
        TestSession t;
        ASSERT_FALSE(load_one(t, input).failed());
        // An ignored chunk leaves the stored width of 32; an obeyed one gives 64.
        EXPECT_EQ(t.image.width, damaged ? upright_height : upright_width);
        if (!damaged)
            expect_corners(image_corners(t.image), expected_corners(false), 0);
    }
}

// Without ExifTurn a file is converted as stored: the same bytes as the
// same pixels without any EXIF.
TEST(Orientation, ExifTurnOffGivesTheStoredPicture)
{
    TempDir dir;
    // 3 keeps the sides, 6 and 7 swap them, and 7 also mirrors.
    for (int orientation : {3, 6, 7}) {
        // These must equal the options in oriented_jpeg, or the two inputs would hold different
        // pixels before any conversion.
        t_encode_options plain;
        plain.quality = 95;
        plain.write_jfif = false;
        const std::string bare = dir.write("bare.jpg", encode_jpeg(stored_picture(orientation), plain));
        const std::string tagged = dir.write("tagged.jpg", oriented_jpeg(orientation));
        for (t_output_format format : {t_output_format::bmp, t_output_format::png, t_output_format::jpeg}) {
            SCOPED_TRACE("orientation " + std::to_string(orientation) + ", format " +
                         std::to_string(static_cast<int>(format)));
            TestSession off;
            off.settings.exif_turn = 0;
            off.settings.output_format = format;
            ASSERT_FALSE(convert_one(off, tagged, dir.file("off")).failed());
            TestSession plain_run;
            // exif_turn stays at its default here, as the bare file has no orientation to follow.
            plain_run.settings.output_format = format;
            ASSERT_FALSE(convert_one(plain_run, bare, dir.file("plain")).failed());
            EXPECT_EQ(read_file_bytes(dir.file("off")), read_file_bytes(dir.file("plain")));
        }
    }
}

// The lossless rotation copies the EXIF with Orientation 1 and the turned
// dimensions; discarding the markers still turns the picture.
TEST(Orientation, LosslessRotationMarksTheCopiedExifUpright)
{
    TempDir dir;
    t_encode_options options;
    options.write_jfif = false;
    // The dimensions are those of the stored picture, 32 × 64, so a correct turn has to swap them
    // as well as reset the orientation.
    options.markers = {{JPEG_APP0 + 1, exif_payload(make_exif({false, 6, 32, 64, false}))}};
    const std::string input = dir.write("in.jpg", encode_jpeg(stored_picture(6), options));
    for (t_jpeg_markers markers : {t_jpeg_markers::keep_all, t_jpeg_markers::discard_all}) {
        TestSession t;
        t.settings.output_format = t_output_format::jpeg_transform;
        t.settings.jpeg_markers = markers;
        ASSERT_FALSE(convert_one(t, input, dir.file("out.jpg")).failed());
        const t_bytes output = read_file_bytes(dir.file("out.jpg"));
        std::vector<t_bytes> exif;
        // Gathers the APP1 segments in a list, so that a second EXIF left beside the corrected one
        // would fail the size check below.
        for (const t_marker& m : jpeg_segments(output))
            if (m.code == JPEG_APP0 + 1)
                exif.push_back(m.data);
        if (markers == t_jpeg_markers::keep_all) {
            ASSERT_EQ(exif.size(), 1u);
            // Comparing the whole payload also proves that the byte order, the texts and the
            // layout stay as they were: nothing but the orientation and the two dimensions may
            // differ.
            EXPECT_EQ(exif[0], exif_payload(make_exif({false, 1, 64, 32, false})));
        } else {
            EXPECT_TRUE(exif.empty());
        }
        // The pixels must be upright in both runs, since with the markers discarded no tag is left
        // to tell a viewer to turn them.
        const t_decoded_jpeg jpeg = decode_jpeg(output);
        expect_corners(jpeg_corners(jpeg), expected_corners(false), 12);
    }
}

}  // namespace

}  // namespace kelvane
