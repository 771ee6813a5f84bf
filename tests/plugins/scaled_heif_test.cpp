// The on-load shrink method asks the HEIF plug-in for the picture at a
// reduced size: libheif decodes it whole, and the plug-in shrinks it as it
// copies, by the largest whole factor that divides both sides and keeps
// twice the target on both, each pixel the rounded mean of its square; the
// host records the target for the shrink to make. The whole picture comes
// when no factor does, and by the other methods.
#include "tests/plugins/plugin_fixture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

namespace kelvane {

namespace {

// Each pixel the rounded mean of a square of factor x factor; factor
// divides both sides.
RgbPicture box_shrunk(const RgbPicture& whole, int factor)
{
    RgbPicture shrunk;
    shrunk.width = whole.width / factor;
    shrunk.height = whole.height / factor;
    const unsigned count = static_cast<unsigned>(factor * factor);
    for (int out_y = 0; out_y < shrunk.height; ++out_y)
        for (int out_x = 0; out_x < shrunk.width; ++out_x)
            for (int c = 0; c < 3; ++c) {
                unsigned sum = 0;
                for (int y = out_y * factor; y < (out_y + 1) * factor; ++y)
                    for (int x = out_x * factor; x < (out_x + 1) * factor; ++x)
                        sum += whole.rgb[(static_cast<std::size_t>(y) * whole.width + x) * 3 + c];
                shrunk.rgb.push_back(static_cast<std::uint8_t>((sum + count / 2) / count));
            }
    return shrunk;
}

}  // namespace

TEST(ScaledHeif, ShrinksByTheLargestFactorThatKeepsTwiceTheTarget)
{
    TempDir dir;
    const std::string ppm = dir.file("source.ppm");
    write_ppm(ppm, source_picture(420, 300));
    const std::string png = dir.file("source.png");
    run_tool("convert-im6.q16 " + quoted(ppm) + " " + quoted(png));
    const std::string heic = dir.file("photo.heic");
    const std::string avif = dir.file("photo.avif");
    run_tool("heif-enc -q 90 " + quoted(png) + " -o " + quoted(heic) + " > /dev/null");
    // Debian's AV1 encoder asserts on 4:2:0 and 4:4:4 through heif-enc.
    run_tool("heif-enc -A -p chroma=422 " + quoted(png) + " -o " + quoted(avif) + " > /dev/null");
    struct t_case {
        const char* name;
        t_shrink_method method;
        t_size_rule rule;
        std::int32_t size;
        int factor;  // what the plug-in shrinks by; 1: the whole picture
        std::int32_t target_width, target_height;  // recorded for the shrink; 0 for none
    };
    const t_case cases[] = {
        {"to 100 wide", t_shrink_method::on_load, t_size_rule::width, 100, 2, 100, 71},
        // 140 x 100 is just twice 70 x 50; 71 x 51 keeps only halves.
        {"to 70 wide", t_shrink_method::on_load, t_size_rule::width, 70, 3, 70, 50},
        {"to 71 wide", t_shrink_method::on_load, t_size_rule::width, 71, 2, 71, 51},
        // A seventh keeps twice 30 x 21 but does not divide 300.
        {"to 30 wide", t_shrink_method::on_load, t_size_rule::width, 30, 6, 30, 21},
        {"by the height, to 25 high", t_shrink_method::on_load, t_size_rule::height, 25, 6, 35, 25},
        {"to 211 wide, no factor keeps twice it", t_shrink_method::on_load, t_size_rule::width, 211, 1, 211, 151},
        {"the exact method", t_shrink_method::exact, t_size_rule::width, 30, 1, 0, 0},
    };
    for (const std::string& file : {heic, avif}) {
        const std::string reference = dir.file("reference.png");
        run_tool("heif-convert --quiet " + quoted(file) + " " + quoted(reference) + " && convert-im6.q16 " +
                 quoted(reference) + " " + quoted(dir.file("reference.ppm")));
        const RgbPicture whole = read_netpbm(dir.file("reference.ppm"));
        for (const t_case& c : cases) {
            SCOPED_TRACE(file + ", " + c.name);
            const ShrinkingLoad loaded_for_shrink = load_shrinking_first(file, c.method, c.rule, c.size);
            EXPECT_EQ(loaded_for_shrink.target_width, c.target_width);
            EXPECT_EQ(loaded_for_shrink.target_height, c.target_height);
            const RgbPicture& loaded = loaded_for_shrink.picture;
            const RgbPicture expected = c.factor > 1 ? box_shrunk(whole, c.factor) : whole;
            ASSERT_EQ(loaded.width, expected.width);
            ASSERT_EQ(loaded.height, expected.height);
            EXPECT_EQ(largest_difference(loaded, expected), 0);
        }
    }
}

}  // namespace kelvane
