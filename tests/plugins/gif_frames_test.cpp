// The frames of an animated GIF as a viewer shows them: each drawn over the
// canvas the frames before it left, by their disposal (kept, restored to the
// background, restored to what was there before), their transparent colour
// and their place on the canvas. The files are written by giflib here; the
// frames are compared with ImageMagick's coalesced frames, or with pictures
// worked out by hand.
#include "formats/spi.h"
#include "records/image_budget.h"
#include "tests/plugins/plugin_fixture.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

namespace kelvane {

namespace {

struct t_gif_frame {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> indices;  // width x height, top row first
    int transparent = NO_TRANSPARENT_COLOR;
    int disposal = DISPOSAL_UNSPECIFIED;
    std::vector<GifColorType> colours;  // its own table; empty for the global one
    bool interlaced = false;
};

struct t_gif {
    int width = 0;
    int height = 0;
    int background = 0;
    std::vector<GifColorType> colours;
    std::vector<t_gif_frame> frames;
};

// A frame of one colour index, with some pixels (x, y, index) set apart.
t_gif_frame frame_at(int left, int top, int width, int height, std::uint8_t index,
                     std::initializer_list<std::array<int, 3>> pixels = {})
{
    t_gif_frame frame;
    frame.left = left;
    frame.top = top;
    frame.width = width;
    frame.height = height;
    frame.indices.assign(std::size_t(width) * height, index);
    for (const auto& [x, y, set] : pixels)
        frame.indices[std::size_t(y) * width + x] = static_cast<std::uint8_t>(set);
    return frame;
}

void write_gif(const std::string& path, const t_gif& file)
{
    int error = 0;
    GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
    ASSERT_NE(gif, nullptr) << GifErrorString(error);
    EGifSetGifVersion(gif, true);
    auto table = [](const std::vector<GifColorType>& colours) {
        return colours.empty() ? nullptr : GifMakeMapObject(256, colours.data());
    };
    auto padded = [](std::vector<GifColorType> colours) {
        if (!colours.empty())
            colours.resize(256, GifColorType{0, 0, 0});
        return colours;
    };
    ColorMapObject* global = table(padded(file.colours));
    ASSERT_EQ(EGifPutScreenDesc(gif, file.width, file.height, 8, file.background, global), GIF_OK);
    GifFreeMapObject(global);
    for (const t_gif_frame& frame : file.frames) {
        GraphicsControlBlock control{frame.disposal, false, 10, frame.transparent};
        GifByteType extension[4];
        const std::size_t length = EGifGCBToExtension(&control, extension);
        ASSERT_EQ(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension), GIF_OK);
        ColorMapObject* local = table(padded(frame.colours));
        // giflib forgets, without freeing it, the table of the frame before
        // when this one has none.
        if (!local && gif->Image.ColorMap) {
            GifFreeMapObject(gif->Image.ColorMap);
            gif->Image.ColorMap = nullptr;
        }
        ASSERT_EQ(EGifPutImageDesc(gif, frame.left, frame.top, frame.width, frame.height, frame.interlaced, local),
                  GIF_OK);
        GifFreeMapObject(local);
        std::vector<int> rows;
        for (const auto& [first, step] : frame.interlaced
                                             ? std::vector<std::pair<int, int>>{{0, 8}, {4, 8}, {2, 4}, {1, 2}}
                                             : std::vector<std::pair<int, int>>{{0, 1}})
            for (int y = first; y < frame.height; y += step)
                rows.push_back(y);
        for (int y : rows) {
            std::vector<GifPixelType> line(frame.indices.begin() + std::ptrdiff_t(y) * frame.width,
                                           frame.indices.begin() + std::ptrdiff_t(y + 1) * frame.width);
            ASSERT_EQ(EGifPutLine(gif, line.data(), frame.width), GIF_OK);
        }
    }
    ASSERT_EQ(EGifCloseFile(gif, &error), GIF_OK) << GifErrorString(error);
}

// A frame through the host: its colours, and its alpha (255 where it has
// none), each as red, green, blue.
struct t_shown {
    RgbPicture colour;
    RgbPicture alpha;
    bool has_alpha = false;
};

t_shown load_frame(const std::string& path, std::uint32_t frame)
{
    t_load_options options;
    options.frame = frame;
    options.keep_alpha = true;
    t_image image;
    EXPECT_EQ(spi_load(image, shipped_plugins(), path, options).status, t_spi_status::ok) << "frame " << frame;
    t_shown shown{picture_of(image), {}, image.alpha != nullptr};
    shown.alpha = shown.has_alpha
                      ? picture_of(*image.alpha)
                      : RgbPicture{image.width, image.height, std::vector<std::uint8_t>(shown.colour.rgb.size(), 255)};
    release_image(image);
    return shown;
}

constexpr GifColorType white{255, 255, 255}, red{255, 0, 0}, lime{0, 255, 0}, blue{0, 0, 255};

// Frames over a clear canvas (the first frame has a transparent colour),
// each disposal in turn, a frame of its own colours, an interlaced one and
// one reaching past the canvas.
t_gif disposals()
{
    t_gif file{10, 8, 0, {white, red, lime, blue}, {}};
    t_gif_frame first = frame_at(0, 0, 10, 8, 1);
    for (int y = 0; y < 8; ++y)
        for (int x = 5; x < 10; ++x)
            first.indices[std::size_t(y) * 10 + x] = 0;  // the right half clear
    first.transparent = 0;
    first.disposal = DISPOSE_DO_NOT;
    file.frames.push_back(first);
    // Its own table: index 1 a yellow, 2 (transparent) a hole in it.
    t_gif_frame own = frame_at(2, 1, 5, 3, 1, {{1, 1, 2}, {4, 2, 0}});
    own.colours = {white, {255, 255, 0}, {9, 9, 9}};
    own.transparent = 2;
    own.disposal = DISPOSE_BACKGROUND;
    file.frames.push_back(own);
    t_gif_frame interlaced = frame_at(3, 0, 4, 8, 3, {{0, 1, 2}, {1, 4, 2}, {2, 2, 0}, {3, 7, 2}});
    interlaced.interlaced = true;
    interlaced.disposal = DISPOSE_PREVIOUS;
    file.frames.push_back(interlaced);
    t_gif_frame past = frame_at(7, 5, 6, 6, 2, {{0, 0, 0}});
    past.transparent = 0;
    file.frames.push_back(past);
    file.frames.push_back(frame_at(0, 7, 2, 1, 3));
    return file;
}

}  // namespace

TEST(GifFrames, EachFrameIsDrawnOverTheOnesBeforeItAsImageMagickCoalescesThem)
{
    TempDir dir;
    const std::string path = dir.file("disposals.gif");
    write_gif(path, disposals());
    run_tool("convert-im6.q16 " + quoted(path) + " -coalesce -alpha off +adjoin " + quoted(dir.file("colour-%d.ppm")));
    run_tool("convert-im6.q16 " + quoted(path) + " -coalesce -alpha extract +adjoin " +
             quoted(dir.file("alpha-%d.pgm")));
    ASSERT_EQ(spi_frame_count(shipped_plugins(), path), 5u);
    for (std::uint32_t frame = 0; frame < 5; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        const t_shown shown = load_frame(path, frame);
        const RgbPicture colour = read_netpbm(dir.file("colour-" + std::to_string(frame) + ".ppm"));
        const RgbPicture alpha = read_netpbm(dir.file("alpha-" + std::to_string(frame) + ".pgm"));
        EXPECT_TRUE(shown.has_alpha);
        ASSERT_EQ(largest_difference(shown.alpha, alpha), 0);
        // The colour under a clear pixel is nobody's.
        for (std::size_t i = 0; i < colour.rgb.size(); ++i) {
            if (alpha.rgb[i] == 255) {
                ASSERT_EQ(shown.colour.rgb[i], colour.rgb[i]) << "sample " << i;
            }
        }
    }
}

// Over an opaque first frame the canvas stays opaque: a frame restored to
// the background shows the background colour, and the frames are 24-bit.
TEST(GifFrames, OverAnOpaqueFirstFrameTheBackgroundColourFillsWhatIsRestoredToIt)
{
    t_gif file{4, 3, 3, {white, red, lime, blue}, {}};
    file.frames.push_back(frame_at(0, 0, 4, 3, 1));
    file.frames.push_back(frame_at(1, 1, 2, 2, 2));
    file.frames.back().disposal = DISPOSE_BACKGROUND;
    file.frames.push_back(frame_at(0, 0, 2, 1, 0, {{1, 0, 1}}));
    file.frames.back().transparent = 1;
    file.frames.back().disposal = DISPOSE_PREVIOUS;
    file.frames.push_back(frame_at(2, 0, 1, 1, 2));
    TempDir dir;
    const std::string path = dir.file("opaque.gif");
    write_gif(path, file);
    // W white, R red, L lime, B blue (the background colour).
    const char* const expected[] = {"RRRR RRRR RRRR", "RRRR RLLR RLLR", "WRRR RBBR RBBR", "RRLR RBBR RBBR"};
    for (std::uint32_t frame = 0; frame < 4; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        RgbPicture picture{4, 3, {}};
        for (const char* c = expected[frame]; *c; ++c) {
            const GifColorType colour = *c == 'W' ? white : *c == 'R' ? red : *c == 'L' ? lime : blue;
            if (*c != ' ')
                picture.rgb.insert(picture.rgb.end(), {colour.Red, colour.Green, colour.Blue});
        }
        const t_shown shown = load_frame(path, frame);
        EXPECT_FALSE(shown.has_alpha);
        EXPECT_EQ(largest_difference(shown.colour, picture), 0);
    }
}

// A frame the file does not hold whole is damaged; the count keeps the
// whole ones before it.
TEST(GifFrames, AFrameBeyondTheFileIsDamaged)
{
    TempDir dir;
    const std::string path = dir.file("whole.gif");
    write_gif(path, disposals());
    std::vector<std::uint8_t> bytes = read_file_bytes(path);
    // Cut inside the last frame's pixels: its description ends 10 bytes
    // after its control block's 8 (the last frame has no table of its own).
    const std::size_t last_control = [&] {
        for (std::size_t at = bytes.size() - 8; at > 0; --at)
            if (bytes[at] == 0x21 && bytes[at + 1] == 0xF9)
                return at;
        return std::size_t{0};
    }();
    ASSERT_GT(last_control, 0u);
    bytes.resize(last_control + 8 + 10 + 3);
    const std::string cut = dir.write("cut.gif", bytes);
    EXPECT_EQ(spi_frame_count(shipped_plugins(), cut), 4u);
    t_image image;
    for (const auto& [file, frame] : {std::pair{path, 5u}, std::pair{cut, 4u}}) {
        t_load_options options;
        options.frame = frame;
        EXPECT_EQ(spi_load(image, shipped_plugins(), file, options).status, t_spi_status::damaged) << file;
    }
    t_load_options options;
    options.frame = 3;
    EXPECT_EQ(spi_load(image, shipped_plugins(), cut, options).status, t_spi_status::ok);
    release_image(image);
}

// A later frame is read on a 32-bit canvas, beside the part of it kept for
// a frame restored to what was before it: the budget is charged for that
// frame, not for the first.
TEST(GifFrames, ALaterFrameIsChargedForWhatItsReadingHolds)
{
    constexpr int width = 3000, height = 2000;
    t_gif file{width, height, 0, {white, red}, {}};
    file.frames.push_back(frame_at(0, 0, width, height, 1));
    file.frames.back().disposal = DISPOSE_PREVIOUS;
    file.frames.push_back(frame_at(10, 10, 4, 4, 0));
    TempDir dir;
    const std::string path = dir.file("large.gif");
    write_gif(path, file);
    std::uint64_t charged[2] = {};
    for (std::uint32_t frame = 0; frame < 2; ++frame) {
        t_image_budget budget(std::uint64_t{1} << 40);
        t_budget_claim claim(budget);
        t_load_options options;
        options.frame = frame;
        t_image image;
        EXPECT_EQ(spi_load(image, shipped_plugins(), path, options).status, t_spi_status::ok);
        charged[frame] = claim.charged();
        release_image(image);
    }
    const std::uint64_t block = *image_block_size(bitmap_header_size, width, height, 24);
    EXPECT_EQ(charged[0], image_blocks_per_file * block);
    EXPECT_GE(charged[1], 2 * std::uint64_t{4} * width * height + block);
}

}  // namespace kelvane
