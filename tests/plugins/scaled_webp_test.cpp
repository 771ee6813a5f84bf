// The on-load shrink method asks the WebP plug-in for the picture decoded at
// the target's size: libwebp's own scaling, which must be dwebp -scale's
// picture, and the host records the target that the full picture's size
// gives, for the shrink to make. The whole picture, dwebp's own, comes when
// there is no shrink, or by the other methods.
#include "formats/bmp.h"
#include "formats/spi.h"
#include "records/image.h"
#include "run/run.h"
#include "tests/plugins/plugin_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_session.h"

#include <gtest/gtest.h>

namespace kelvane {

TEST(ScaledWebp, DecodesToTheTargetAsDwebpScales)
{
    TempDir dir;
    const std::string ppm = dir.file("source.ppm");
    write_ppm(ppm, source_picture(403, 301));
    const std::string lossy = dir.file("lossy.webp");
    const std::string lossless = dir.file("lossless.webp");
    run_tool("cwebp -quiet -q 80 " + quoted(ppm) + " -o " + quoted(lossy));
    run_tool("cwebp -quiet -lossless " + quoted(ppm) + " -o " + quoted(lossless));
    struct t_case {
        const char* name;
        t_shrink_method method;
        t_size_rule rule;
        std::int32_t size;
        int decoded_width, decoded_height;  // what the plug-in hands over
        std::int32_t target_width, target_height;  // recorded for the shrink; 0 for none
    };
    const t_case cases[] = {
        {"to 100 wide", t_shrink_method::on_load, t_size_rule::width, 100, 100, 75, 100, 75},
        {"to 402 x 300, a pixel below the whole", t_shrink_method::on_load, t_size_rule::width, 402, 402, 300, 402,
         300},
        {"10 percent", t_shrink_method::on_load, t_size_rule::percent, 10, 40, 30, 40, 30},
        {"by the height, to 200 high", t_shrink_method::on_load, t_size_rule::height, 200, 268, 200, 268, 200},
        {"no shrink", t_shrink_method::on_load, t_size_rule::width, 403, 403, 301, 0, 0},
        {"the exact method", t_shrink_method::exact, t_size_rule::width, 100, 403, 301, 0, 0},
    };
    for (const std::string& file : {lossy, lossless}) {
        for (const t_case& c : cases) {
            SCOPED_TRACE(file + ", " + c.name);
            const ShrinkingLoad loaded = load_shrinking_first(file, c.method, c.rule, c.size);
            ASSERT_GT(loaded.picture.width, 0) << "not loaded";
            EXPECT_EQ(loaded.target_width, c.target_width);
            EXPECT_EQ(loaded.target_height, c.target_height);
            // Scaled, it is dwebp -scale's picture; whole, dwebp's and the host's ordinary load.
            if (c.decoded_width == 403) {
                EXPECT_EQ(largest_difference(loaded.picture, load_through_plugins(file)), 0);
                const std::string whole = dir.file("whole.ppm");
                run_tool("dwebp -quiet -ppm " + quoted(file) + " -o " + quoted(whole));
                EXPECT_EQ(largest_difference(loaded.picture, read_netpbm(whole)), 0);
            } else {
                const std::string reference = dir.file("reference.ppm");
                run_tool("dwebp -quiet -scale " + std::to_string(c.decoded_width) + " " +
                         std::to_string(c.decoded_height) + " -ppm " + quoted(file) + " -o " + quoted(reference));
                EXPECT_EQ(largest_difference(loaded.picture, read_netpbm(reference)), 0);
            }
        }
    }
}

// A run's conversion hands the settings' size to the plug-in: the output is
// dwebp -scale's picture, which the whole picture shrunk exactly is not.
TEST(ScaledWebp, ARunDecodesToTheSettingsSize)
{
    TempDir dir;
    const std::string ppm = dir.file("source.ppm");
    write_ppm(ppm, source_picture(403, 301));
    const std::string input = dir.file("lossy.webp");
    run_tool("cwebp -quiet -q 80 " + quoted(ppm) + " -o " + quoted(input));
    const std::string reference = dir.file("reference.ppm");
    run_tool("dwebp -quiet -scale 268 200 -ppm " + quoted(input) + " -o " + quoted(reference));

    TestSession t;
    t.plugins = shipped_plugins();
    t.settings.output_format = t_output_format::bmp;
    t.settings.shrink_on = 1;
    t.settings.size_rule = t_size_rule::height;
    t.settings.shrink_size = 200;
    t.settings.shrink_method = t_shrink_method::on_load;
    choose_plan(t.session);
    std::string output = dir.file("out.bmp");
    ASSERT_FALSE(convert_file(t.session.conversion(), input, output).failed());
    t_image written;
    auto file = platform::File::open_read(output);
    ASSERT_EQ(bmp_load(written, file, *file.size()), t_bmp_status::ok);
    record_loaded_image(written);
    EXPECT_EQ(largest_difference(picture_of(written), read_netpbm(reference)), 0);
    release_image(written);
}

}  // namespace kelvane
