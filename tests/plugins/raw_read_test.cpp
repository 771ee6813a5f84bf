// Camera raw files through raw.spi: DNG files written here, developed by
// the plug-in and by LibRaw's own dcraw_emu with the camera's white
// balance, in sRGB and 8 bits, turned by their orientation; and the
// preview they carry, against simple_dcraw's copy of it decoded by djpeg.
#include "tests/plugins/dng_writer.h"
#include "tests/plugins/plugin_fixture.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace kelvane {

namespace {

constexpr int scene_width = 64;
constexpr int scene_height = 40;

struct DevelopCase {
    const char* name;
    int orientation;
    bool turned;  // shown a quarter turn from the mosaic
};

TEST(RawRead, DevelopedAsDcrawEmuDevelopsIt)
{
    TempDir dir;
    const DevelopCase cases[] = {
        {"upright.dng", 1, false},
        {"upside_down.dng", 3, false},
        {"turned_left.dng", 6, true},
        {"turned_right.dng", 8, true},
    };
    for (const DevelopCase& c : cases) {
        SCOPED_TRACE(c.name);
        DngContent content;
        content.scene = source_picture(scene_width, scene_height);
        content.orientation = c.orientation;
        const std::string file = dir.file(c.name);
        ASSERT_TRUE(write_dng(file, content)) << file;
        const std::string ref = dir.file(std::string(c.name) + ".ppm");
        run_tool("dcraw_emu -w -Z " + quoted(ref) + " " + quoted(file));
        const RgbPicture expected = read_netpbm(ref);
        const RgbPicture loaded = load_through_plugins(file);
        ASSERT_GT(loaded.width, 0) << "not loaded";
        EXPECT_EQ(loaded.width, c.turned ? scene_height : scene_width);
        EXPECT_EQ(loaded.height, c.turned ? scene_width : scene_height);
        EXPECT_EQ(largest_difference(loaded, expected), 0);
    }
}

// The JPEG's bytes, made by cjpeg from a picture unlike the scene, so that
// a preview never passes for the developed picture.
std::vector<std::uint8_t> preview_jpeg(TempDir& dir, int width, int height)
{
    RgbPicture picture = source_picture(width, height);
    for (auto& sample : picture.rgb)
        sample = static_cast<std::uint8_t>(255 - sample);
    write_ppm(dir.file("preview.ppm"), picture);
    run_tool("cjpeg -quality 90 " + quoted(dir.file("preview.ppm")) + " > " + quoted(dir.file("preview.jpg")));
    return read_file_bytes(dir.file("preview.jpg"));
}

struct PreviewCase {
    const char* name;
    int orientation;
    t_preview_choice choice;
    int scale;  // 0: developed; else the preview at 1 / scale
    bool cut = false;  // the preview cut to half its bytes
};

constexpr int preview_width = 48;
constexpr int preview_height = 30;

// ImageMagick's exact quarter turns, as each orientation shows the picture.
const char* turn_of(int orientation)
{
    switch (orientation) {
    case 3: return " -rotate 180";
    case 6: return " -rotate 90";
    case 8: return " -rotate 270";
    default: return "";
    }
}

TEST(RawRead, ThePreviewServesWhenAllowedAndLargeEnough)
{
    TempDir dir;
    const std::vector<std::uint8_t> jpeg = preview_jpeg(dir, preview_width, preview_height);
    const PreviewCase cases[] = {
        {"not_allowed.dng", 1, {false, 40, 0}, 0},
        // Allowed, but the whole picture (64 x 40) is needed.
        {"whole_needed.dng", 1, {true, 0, 0}, 0},
        {"too_narrow.dng", 1, {true, 49, 0}, 0},
        {"as_wide.dng", 1, {true, 48, 0}, 1},
        {"wide_enough.dng", 1, {true, 25, 0}, 1},
        {"half.dng", 1, {true, 24, 0}, 2},
        {"quarter_by_height.dng", 1, {true, 0, 8}, 4},
        // Turned, the preview shows 30 wide and 48 high.
        {"turned_as_wide.dng", 6, {true, 30, 0}, 1},
        {"turned_too_wide.dng", 6, {true, 31, 0}, 0},
        {"turned_half.dng", 8, {true, 0, 24}, 2},
        {"upside_down_eighth.dng", 3, {true, 6, 0}, 8},
        // A damaged preview leaves the mosaic to develop.
        {"cut_preview.dng", 1, {true, 40, 0}, 0, true},
    };
    for (const PreviewCase& c : cases) {
        SCOPED_TRACE(c.name);
        DngContent content;
        content.scene = source_picture(scene_width, scene_height);
        content.orientation = c.orientation;
        content.preview_jpeg = jpeg;
        if (c.cut)
            content.preview_jpeg.resize(jpeg.size() / 2);
        content.preview_width = preview_width;
        content.preview_height = preview_height;
        const std::string file = dir.file(c.name);
        ASSERT_TRUE(write_dng(file, content)) << file;
        const std::string ref = dir.file(std::string(c.name) + ".ppm");
        if (c.scale == 0) {
            run_tool("dcraw_emu -w -Z " + quoted(ref) + " " + quoted(file));
        } else {
            // simple_dcraw writes the preview beside the file; djpeg decodes
            // it at the scale, ImageMagick turns it.
            run_tool("simple_dcraw -e " + quoted(file) + " && djpeg -scale 1/" + std::to_string(c.scale) + " " +
                     quoted(file + ".thumb.jpg") + " > " + quoted(ref + ".unturned") + " && convert-im6.q16 " +
                     quoted(ref + ".unturned") + turn_of(c.orientation) + " " + quoted(ref));
        }
        const RgbPicture expected = read_netpbm(ref);
        const RgbPicture loaded =
            load_through_plugins(file, {.use_profiles = false, .background = {}, .preview = c.choice});
        ASSERT_GT(loaded.width, 0) << "not loaded";
        EXPECT_EQ(largest_difference(loaded, expected), 0);
    }
}

// kelvane-batch asks for the preview only with RawPreview, and as large as
// its shrink needs: 24 wide takes the 48 x 30 preview at half its size,
// while the whole 64 x 40 picture needs the mosaic developed.
TEST(RawRead, ARunTakesThePreviewAsLargeAsItsShrinkNeeds)
{
    TempDir dir;
    std::filesystem::create_directory(dir.file("in"));
    DngContent content;
    content.scene = source_picture(scene_width, scene_height);
    content.preview_jpeg = preview_jpeg(dir, preview_width, preview_height);
    content.preview_width = preview_width;
    content.preview_height = preview_height;
    const std::string file = dir.file("in/photo.dng");
    ASSERT_TRUE(write_dng(file, content));
    run_tool("simple_dcraw -e " + quoted(file) + " && djpeg -scale 1/2 " + quoted(file + ".thumb.jpg") + " > " +
             quoted(dir.file("half_preview.ppm")) + " && rm " + quoted(file + ".thumb.jpg"));
    run_tool("dcraw_emu -w -Z " + quoted(dir.file("developed.ppm")) + " " + quoted(file));
    const RgbPicture half_preview = read_netpbm(dir.file("half_preview.ppm"));
    const RgbPicture developed = read_netpbm(dir.file("developed.ppm"));
    struct Case {
        const char* options;
        const RgbPicture* expected;  // null: 24 x 15, the developed picture shrunk
    };
    const Case cases[] = {
        {"--raw preview -s 24", &half_preview},
        {"--raw preview", &developed},
        {"--raw developed -s 24", nullptr},
    };
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        const std::string out = dir.file("out" + std::to_string(run++));
        std::filesystem::create_directory(out);
        const std::string command = "LANGUAGE= LC_ALL=C " + std::string(KELVANE_BINARY_DIR) +
                                    "/batch/kelvane-batch --settings " + quoted(dir.file("none.ini")) + " " +
                                    c.options + " " + quoted(dir.file("in")) + " " + quoted(out) + " > " +
                                    quoted(dir.file("stdout")) + " 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << read_all(dir.file("stdout"));
        run_tool("convert-im6.q16 " + quoted(out + "/photo.bmp") + " " + quoted(out + "/photo.ppm"));
        const RgbPicture output = read_netpbm(out + "/photo.ppm");
        if (c.expected) {
            EXPECT_EQ(largest_difference(output, *c.expected), 0);
        } else {
            ASSERT_EQ(output.width, 24);
            ASSERT_EQ(output.height, 15);
            // The preview is the scene's negative: far from the developed scene.
            EXPECT_GT(largest_difference(output, half_preview), 128);
        }
    }
}

}  // namespace

}  // namespace kelvane
