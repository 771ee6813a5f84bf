// The image steps as a run chains them: the fixed order, the output depth
// each step leaves for the writer, and the formats each output mode takes.
#include "formats/bmp.h"
#include "records/settings.h"
#include "run/folder_list.h"
#include "run/image_steps.h"
#include "run/run.h"
#include "tests/support/bmp_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_session.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace kelvane {

namespace {

// Loads a BMP made in code into the session's image.
void load(TestSession& t, TempDir& dir, const std::vector<std::uint8_t>& bytes)
{
    // The bytes are passed in directly and no file is written; the path only names the input.
    // ASSERT_EQ returns from this helper alone, so after a failed load the calling test goes on.
    ASSERT_EQ(load_bmp_file(dir.file("input.bmp"), bytes, t.image), t_bmp_status::ok);
    record_loaded_image(t.image);
}

// Each case loads a picture, sets the switches, and runs the same steps a batch uses, without
// writing a file. What counts is output_depth, which the writer goes by, and the final dimensions.
TEST(ImageSteps, OutputDepthThroughTheSteps)
{
    // size is the shrink width, 0 where shrinking is off; depth and the two result fields are what
    // the steps must leave behind.
    struct Case {
        const char* what;
        int bits;
        int width, height;
        t_output_format output_format;
        bool rotate, shrink, sharpen, png_gray, jpeg_gray;
        int size;
        int depth;
        int result_width, result_height;
    };
    // The order shows in the 10 x 6 case: turned first it is 6 x 10, and 6 is already under the
    // limit of 8, so nothing shrinks. Shrunk first, it would have lost pixels. Shrinking 8 x 4 to
    // width 4 halves both sides to 4 x 2. A gray flag counts only for its own format, so BMP with
    // both flags set keeps its own depth.
    const Case cases[] = {
        {"BMP rotating 4 bits keeps 4", 4, 6, 4, t_output_format::bmp, true, false, false, false, false, 0, 4, 4, 6},
        {"PNG gray shrinking 4 bits", 4, 8, 4, t_output_format::png, false, true, false, true, false, 4, 8, 4, 2},
        {"JPEG gray, nothing else", 24, 5, 5, t_output_format::jpeg, false, false, false, false, true, 0, 8, 5, 5},
        {"PNG gray flag ignored for BMP", 8, 5, 5, t_output_format::bmp, false, false, false, true, true, 0, 8, 5, 5},
        {"sharpening 1 bit gives 24", 1, 9, 3, t_output_format::bmp, false, false, true, false, false, 0, 24, 9, 3},
        {"turned first, then not shrunk", 24, 10, 6, t_output_format::bmp, true, true, false, false, false, 8, 24, 6,
         10},
        {"no shrink at the same width", 8, 8, 2, t_output_format::bmp, false, true, false, false, false, 8, 8, 8, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        TestSession t;
        // Loaded before the settings are filled in, since the steps work on the image already in
        // the session.
        load(t, dir, canonical_bmp(c.width, c.height, c.bits));
        t.settings.output_format = c.output_format;
        t.settings.rotate_on = c.rotate;
        t.settings.rotation = t_rotation::left90;
        t.settings.shrink_on = c.shrink;
        t.settings.shrink_size = c.size;
        t.settings.sharpen_on = c.sharpen;
        t.settings.png_gray = c.png_gray;
        t.settings.jpeg_gray = c.jpeg_gray;
        // Has to follow the settings and precede process_image, so that the plan is chosen from
        // this case's switches.
        choose_plan(t.session);
        ASSERT_FALSE(process_image(t.session.conversion()).failed());
        EXPECT_EQ(t.session.file.output_depth, c.depth);
        EXPECT_EQ(t.image.width, c.result_width);
        EXPECT_EQ(t.image.height, c.result_height);
    }
}

// Runs whole batches through the window with turning, shrinking and sharpening all on, once for
// each writer. Only the leading bytes of each output are checked, enough to tell that the right
// format was written under the right extension.
TEST(ImageSteps, EveryOutputFormatFromOneFolder)
{
    TempDir dir;
    std::filesystem::create_directory(dir.file("in"));
    std::filesystem::create_directory(dir.file("out"));
    dir.write("in/photo.bmp", make_bmp24(40, 30, 9));
    struct Case {
        t_output_format output_format;
        const char* output;
        std::vector<std::uint8_t> magic;
    };
    const Case cases[] = {
        {t_output_format::bmp, "photo.bmp", {'B', 'M'}},
        {t_output_format::png, "photo.png", {0x89, 'P', 'N', 'G'}},
        {t_output_format::jpeg, "photo.jpg", {0xFF, 0xD8}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        // A new session for each format keeps messages and settings apart; the folders are shared,
        // and the outputs don't collide because their extensions differ.
        TestSession t;
        t.ui.input_folder_text = dir.file("in");
        t.ui.output_folder_text = dir.file("out");
        t.settings.output_format = c.output_format;
        t.settings.rotate_on = 1;
        t.settings.rotation = t_rotation::right90;
        t.settings.shrink_on = 1;
        // The size goes in as window text, unlike the depth test above, which sets shrink_size
        // directly.
        t.ui.size_text = "20";
        t.settings.sharpen_on = 1;
        window_list_folder(t.front, dir.file("in"));
        window_start_batch(t.front);
        EXPECT_EQ(t.ui.messages.back().text, "入力ファイル数  1\r\n\r\n出力ファイル数  1    ");
        auto bytes = read_file_bytes(dir.file("out/") + c.output);
        // Must stop the test when the file is missing or short, because std::equal below reads as
        // many bytes as the magic has.
        ASSERT_GE(bytes.size(), c.magic.size());
        EXPECT_TRUE(std::equal(c.magic.begin(), c.magic.end(), bytes.begin()));
    }
}

// Two sessions: the first makes a JPEG from the BMP, the second turns whatever the folder then
// holds.
TEST(ImageSteps, LosslessRotationTakesOnlyJpegFiles)
{
    TempDir dir;
    std::filesystem::create_directory(dir.file("in"));
    std::filesystem::create_directory(dir.file("out"));
    dir.write("in/picture.bmp", make_bmp24(16, 16));
    TestSession make;
    make.ui.input_folder_text = dir.file("in");
    // Writing back into the input folder leaves picture.bmp and picture.jpg side by side, so the
    // second batch meets one file it can't take and one it can.
    make.ui.output_folder_text = dir.file("in");
    make.settings.output_format = t_output_format::jpeg;
    window_list_folder(make.front, dir.file("in"));
    window_start_batch(make.front);  // in/picture.jpg

    TestSession t;
    t.ui.input_folder_text = dir.file("in");
    t.ui.output_folder_text = dir.file("out");
    t.settings.output_format = t_output_format::jpeg_transform;
    t.settings.rotate_on = 1;
    t.settings.rotation = t_rotation::half_turn;
    // Lists after the first batch has finished, so that both files are in the list. The input
    // filter is left as the session sets it, and the summary's 2 inputs show that the BMP was
    // taken up and not filtered out.
    window_list_folder(t.front, dir.file("in"));
    window_start_batch(t.front);
    // The BMP fails without a message; the JPEG is turned.
    EXPECT_EQ(t.ui.messages.size(), 1u);
    EXPECT_EQ(t.ui.messages.back().text, "入力ファイル数  2\r\n\r\n出力ファイル数  1    ");
    // Both inputs share the base name picture, so the extension tells which one produced the
    // output.
    EXPECT_EQ(folder_entries(dir.file("out")), std::vector<std::string>{"picture.jpg"});
    EXPECT_EQ(t.image.header, nullptr);  // nothing was decoded
}

}  // namespace

}  // namespace kelvane
